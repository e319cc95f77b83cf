// Commands and menus: the action list, the main menu, the context menu, the Help commands,
// About and Exit.
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QUrl>

#include "UiTestSupport.h"
#include "settings/StorageFolder.h"
#include "ui/FormAbout.h"
#include "ui/ProgramLinks.h"

namespace vantrel::uitest {
namespace {

// Drives the main window as a user would, through triggered actions and key clicks, and checks the
// resulting menus, message boxes, opened addresses and settings. Actions, menus and widgets are
// looked up by object name, so renaming one fails here. A test sets up Options, handlers and
// recorders as it needs them, then calls MakeForm, because Find and Action search the existing
// Form. Message boxes end up in Boxes instead of on the screen, which lets a test read the outcome
// straight after triggering a command.
class CommandsTest : public TWindowTest {
 protected:
  // A menu as text: captions, "-" for a separator.
  static QStringList Items(const QMenu* menu) {
    QStringList items;
    // A submenu counts as one item under its title, so its entries need a call of their own, as
    // MI_ResampleFilter does for "&Resampling filter". The ampersands stay in the text, so a moved
    // mnemonic fails the comparison too.
    for (const QAction* action : menu->actions())
      items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
  }
};

// Compares in both directions: each row must match an action of the window, and each action whose
// name starts with "Action" must have a row. A new command therefore needs a row here.
TEST_F(CommandsTest, EveryCommandWithItsCategoryCaptionAndShortcut) {
  struct TRow {
    const char* Name;
    const char* Category;
    const char* Caption;
    // An empty sequence in a row is a check as well: that action must have no shortcut.
    QKeySequence Shortcut;
  };
  const TRow rows[] = {
      {"ActionAddFiles", "File", "&Add files", QKeySequence(Qt::Key_F3)},
      {"ActionAddFolder", "File", "Add &folder", QKeySequence(Qt::Key_F4)},
      {"ActionProcessImages", "File", "&Process Images", QKeySequence(Qt::Key_F6)},
      {"ActionCancelProcessImages", "File", "&Cancel Processing", {}},
      {"ActionExit", "File", "E&xit", {}},
      {"ActionScanRecursively", "Options", "&Scan directories recursively", {}},
      {"ActionShowFinishedMessage", "Options", "Show message upon &finishing", {}},
      {"ActionProcessInParallel", "Options", "&Process several images at once", {}},
      {"ActionKeepCreatedDate", "Options", "Keep original &created date", {}},
      {"ActionKeepModifiedDate", "Options", "Keep original &modified date", {}},
      {"ActionAutoOrient", "Options", "Apply EXIF &orientation", {}},
      {"ActionKeepMetadata", "Options", "Keep m&etadata", {}},
      {"ActionKeepLocation", "Options", "Keep &location", {}},
      {"ActionKeepAnimation", "Options", "Keep &animations", {}},
      {"ActionNoUpscale", "Options", "No upscale of images", {}},
      {"ActionPercentageSize", "Options", "Target size is a percentage", {}},
      {"ActionFilterArea", "Options", "&Area average", {}},
      {"ActionFilterLanczos", "Options", "&Lanczos 3", {}},
      {"ActionFilterMitchell", "Options", "&Mitchell", {}},
      {"ActionFilterBSpline", "Options", "&B-spline", {}},
      {"ActionFilterLinear", "Options", "L&inear", {}},
      {"ActionFilterNearest", "Options", "&Nearest", {}},
      {"ActionAlphaWeighted", "Options", "Weight colours by &transparency", {}},
      {"ActionLinearLight", "Options", "Filter in linear lig&ht", {}},
      {"ActionDraftDecode", "Options", "Fast &decoding of large JPEGs", {}},
      {"ActionFormatOptions", "Options", "Format optio&ns...", {}},
      {"ActionOpenSelected", "Images", "&Open", {}},
      {"ActionOpenContainingFolder", "Images", "Open containing &folder", {}},
      {"ActionExportPathsToClipboard", "Images", "&Export paths to clipboard", {}},
      {"ActionRemoveSelected", "Images", "&Remove", QKeySequence(Qt::Key_Delete)},
      {"ActionRemoveAll", "Images", "Remove &all", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      {"ActionRemoveSuccessful", "Images", "Remove &successful", {}},
      {"ActionViewThumbnails", "View", "&Thumbnails", QKeySequence(Qt::CTRL | Qt::Key_T)},
      {"ActionViewDetails", "View", "&Details", QKeySequence(Qt::CTRL | Qt::Key_D)},
      {"ActionViewPreview", "View", "&Preview", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"ActionSortListByColumn", "View", "&Sort list by this column", {}},
      {"ActionSavePreset", "Presets", "&Save current options as preset…", {}},
      {"ActionManagePresets", "Presets", "&Manage presets…", {}},
      {"ActionNoPresets", "Presets", "(&no presets)", {}},
      {"ActionHelp", "Help", "&Help (online)", {}},
      {"ActionForum", "Help", "&Forum (online)", {}},
      {"ActionHistory", "Help", "&Version History", {}},
      {"ActionAbout", "Help", "&About", QKeySequence(Qt::SHIFT | Qt::Key_F1)},
  };
  MakeForm();
  QStringList names;
  for (const TRow& row : rows) {
    QAction* action = Action(row.Name);
    // Find only records a failure and still returns null, so this stops the test before the
    // pointer is used.
    ASSERT_NE(action, nullptr);
    names << row.Name;
    EXPECT_EQ(action->property("Category").toString(), row.Category) << row.Name;
    EXPECT_EQ(action->text(), row.Caption) << row.Name;
    EXPECT_EQ(action->shortcut(), row.Shortcut) << row.Name;
    // The options are switches, but for the one that opens the Format options dialog.
    const bool checkable = (QString(row.Category) == "Options" && QString(row.Name) != "ActionFormatOptions") ||
                           (QString(row.Category) == "View" && QString(row.Name) != "ActionSortListByColumn");
    // By this rule ActionViewDetails is checkable, while ActionSortListByColumn is not, and
    // ActionExit is not because its category is File.
    EXPECT_EQ(action->isCheckable(), checkable) << row.Name;
  }
  QStringList all;
  // The search covers all descendants of the window. Actions with other object names, or none, are
  // passed over.
  for (const QAction* action : Form->findChildren<QAction*>())
    if (action->objectName().startsWith("Action")) all << action->objectName();
  // Lists compare position by position, and the window's object order need not be the table's, so
  // both are sorted. Repeats are kept, so two actions sharing one name would also fail.
  all.sort();
  names.sort();
  EXPECT_EQ(all, names);
  EXPECT_EQ(Form->windowTitle(), "Vantrel");
}

TEST_F(CommandsTest, MainMenuAndContextMenuItemByItem) {
  MakeForm();
  QStringList titles;
  for (const QAction* action : Form->menuBar()->actions()) titles << action->text();
  // The order of the titles counts here, as it does for the items of each menu below.
  EXPECT_EQ(titles, (QStringList{"&File", "&Options", "&View", "&Presets", "&Language", "&Help"}));
  EXPECT_EQ(Items(Find<QMenu>("MI_File")),
            (QStringList{"&Add files", "Add &folder", "-", "&Process Images", "&Cancel Processing", "-", "E&xit"}));
  EXPECT_EQ(Items(Find<QMenu>("MI_Options")),
            (QStringList{"&Scan directories recursively", "Show message upon &finishing",
                         "&Process several images at once", "-", "Keep original &created date",
                         "Keep original &modified date", "Apply EXIF &orientation", "Keep m&etadata",
                         "Keep &location", "Keep &animations", "-", "&Resampling filter", "Weight colours by &transparency",
                         "Filter in linear lig&ht", "Fast &decoding of large JPEGs", "-", "Format optio&ns..."}));
  EXPECT_EQ(Items(Find<QMenu>("MI_ResampleFilter")),
            (QStringList{"&Area average", "&Lanczos 3", "&Mitchell", "&B-spline", "L&inear", "&Nearest"}));
  EXPECT_EQ(Items(Find<QMenu>("MI_View")),
            (QStringList{"&Thumbnails", "&Details", "&Preview", "-", "&Sort list by this column"}));
  EXPECT_EQ(Items(Find<QMenu>("PopupMenu_DetailsHeader")), (QStringList{"&Sort list by this column"}));
  // Options is left at its defaults, so the menu is expected to end in the "(&no presets)" entry.
  EXPECT_EQ(Items(Find<QMenu>("MI_Presets")),
            (QStringList{"&Save current options as preset…", "&Manage presets…", "-", "(&no presets)"}));
  // Only the identity is checked: the menu found by name must be the very object LanguageMenu
  // returns. Its entries are not compared.
  EXPECT_EQ(Find<QMenu>("MI_Language"), Form->LanguageMenu());
  EXPECT_EQ(Items(Find<QMenu>("MI_Help")),
            (QStringList{"&Help (online)", "&Forum (online)", "-", "&Version History", "&About"}));
  EXPECT_EQ(Items(Find<QMenu>("PopupMenu_Files")),
            (QStringList{"&Open", "Open containing &folder", "-", "&Export paths to clipboard", "-", "&Remove",
                         "Remove &all", "Remove &successful"}));
}

TEST_F(CommandsTest, VersionHistoryWithoutTheFileWarnsWithTheFullPath) {
  // The file name is appended directly, so the folder text has to end with its separator.
  const std::string expected = ApplicationFolder() + "History.txt";
  // The warning is expected only when the file is missing, so a copy beside the test program stops
  // the test before the command runs.
  ASSERT_FALSE(std::filesystem::exists(expected));
  MakeForm();
  Action("ActionHistory")->trigger();
  // Guards the index below: with no box recorded, Shown[0] would read past the end of an empty
  // vector.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(Boxes.Shown[0].Text.toStdString(), "Could not open the following path:\r\n\r\n" + expected);
  EXPECT_EQ(Boxes.Shown[0].Buttons, QMessageBox::Ok);
}

TEST_F(CommandsTest, HelpOpensShippedPagesAndTheForumItsAddress) {
  TUrlRecorder recorder;
  // Qt calls the receiver's slot by its name, so "Open" has to match TUrlRecorder::Open. With both
  // schemes registered, the addresses are recorded and no browser or file viewer starts.
  QDesktopServices::setUrlHandler("https", &recorder, "Open");
  QDesktopServices::setUrlHandler("file", &recorder, "Open");
  MakeForm();
  Action("ActionForum")->trigger();
  ASSERT_EQ(recorder.Opened.size(), 1);
  EXPECT_EQ(recorder.Opened[0].toString(), ForumUrl());
  EXPECT_TRUE(Boxes.Shown.empty());
  // Beside the test program there is no help: the warning names the address tried.
  Action("ActionHelp")->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Text, "Could not open the following path:\r\n\r\n" + HelpIndexUrl());
  // Still the forum address alone: the missing help page was reported without being handed to the
  // desktop.
  EXPECT_EQ(recorder.Opened.size(), 1);
  // URL handlers belong to the whole process, so they are taken back before the recorder goes out
  // of scope and later tests run.
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("file");
}

TEST_F(CommandsTest, AboutTwiceShowsOneWindowAndShiftF1WorksAnywhere) {
  MakeForm();
  Form->show();
  // A window shortcut fires only while its window is active, so the key click has to wait for
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto* pattern = Find<QLineEdit>("Edit_Pattern");
  // The focus sits in a text field to show that the shortcut still gets through while the user is
  // typing.
  pattern->setFocus();
  QTest::keyClick(pattern, Qt::Key_F1, Qt::ShiftModifier);
  QList<TFormAbout*> abouts = Form->findChildren<TFormAbout*>();
  ASSERT_EQ(abouts.size(), 1);
  EXPECT_TRUE(abouts[0]->isVisible());
  EXPECT_FALSE(abouts[0]->isModal());
  // Hiding keeps the object alive. The two triggers that follow must bring this same window back,
  // so the count stays at 1 and the old pointer is visible again.
  abouts[0]->hide();
  Action("ActionAbout")->trigger();
  Action("ActionAbout")->trigger();
  EXPECT_EQ(Form->findChildren<TFormAbout*>().size(), 1);
  EXPECT_TRUE(abouts[0]->isVisible());
}

TEST_F(CommandsTest, FunctionKeysWorkAnywhereInTheWindow) {
  int filesAsked = 0, foldersAsked = 0;
  TDialogHandler dialogs;
  // An empty optional stands for a dialog left without a choice. Nothing is added by F3 or F4, so
  // the list is still empty when F6 asks for a run.
  dialogs.OpenFiles = [&](const TOpenFilesRequest&) -> std::optional<QStringList> {
    ++filesAsked;
    return std::nullopt;
  };
  dialogs.SelectFolder = [&](const QString&) -> std::optional<QString> {
    ++foldersAsked;
    return std::nullopt;
  };
  SetDialogHandler(dialogs);
  MakeForm();
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto* width = Find<QSpinBox>("SpinEdit_Width");
  width->setFocus();
  QTest::keyClick(width, Qt::Key_F3);
  QTest::keyClick(width, Qt::Key_F4);
  QTest::keyClick(width, Qt::Key_F6);
  EXPECT_EQ(filesAsked, 1);
  EXPECT_EQ(foldersAsked, 1);
  // Exactly one box for three keys: F3 and F4 end silently, and the one shown comes from F6.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Text, "No images to process.");
}

TEST_F(CommandsTest, ExitClosesAsTheCloseButtonDoes) {
  // Differs from the 123 entered later, so the last check can pass only if the edited value
  // reached Options.
  Options.TargetWidth = 300;
  MakeForm();
  Form->show();
  Find<QSpinBox>("SpinEdit_Width")->setValue(123);
  // A spy counts only signals emitted after it is created, so it comes before the trigger. The
  // count is read without waiting, so ReadyToQuit must be emitted while the action runs.
  QSignalSpy ready(Form.get(), &TFormMain::ReadyToQuit);
  Action("ActionExit")->trigger();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(ready.count(), 1);
  // The window was built over this same Options object, so closing must have left the field's
  // value in it.
  EXPECT_EQ(Options.TargetWidth, 123);
}

TEST_F(CommandsTest, IconOnlyButtonsHaveAccessibleNames) {
  MakeForm();
  for (const char* name : {"SpeedButton_FittingMethodsHelp", "SpeedButton_FormatWarning", "SpeedButton_InsertTag",
                           "SpeedButton_SelectFolder"}) {
    auto* button = Find<QWidget>(name);
    // Checked separately because an empty name and an empty tooltip would pass the equality below.
    EXPECT_FALSE(button->accessibleName().isEmpty()) << name;
    EXPECT_EQ(button->accessibleName(), button->toolTip()) << name;
  }
  EXPECT_EQ(Find<QWidget>("SpeedButton_InsertTag")->toolTip(), "Insert tag");
  EXPECT_EQ(Find<QWidget>("SpeedButton_SelectFolder")->toolTip(), "Select a folder");
  // The bar has no text of its own either.
  EXPECT_EQ(Find<QWidget>("ProgressBar")->accessibleName(), "Processing progress");
}

}  // namespace
}  // namespace vantrel::uitest
