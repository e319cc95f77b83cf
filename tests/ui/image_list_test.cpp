// The image list: adding by path, by drop and through the dialogs, the folder scan, removing,
// exporting and selecting.
#include <sys/stat.h>

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include "UiTestSupport.h"

namespace vantrel::uitest {
namespace {

// Both helpers work on the current window, so a test calls MakeForm before using them.
class ImageListTest : public TWindowTest {
 protected:
  void Drop(const QList<QUrl>& urls) { DropUrls(*Form, urls); }
  // Asks for the panel's own hidden flag. isVisible would also be false while the window itself is
  // not shown, and many tests here never show it.
  bool HintShown() { return !Find<QWidget>("Panel_DragAndDrop")->isHidden(); }
};

// Covers the paths handed over directly: what is listed, in which spelling, and when the hint goes
// away.
TEST_F(ImageListTest, AddPathListsFilesAsGivenAndHidesTheHintEvenForNothing) {
  TScratchFolder folder;
  const QString image = folder.Image("one.png");
  const QString text = folder.Text("notes.txt", "no image");
  MakeForm();
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(Find<QLabel>("Label_DragAndDrop")->text(), "Drag and drop your files here");

  // A path that names no file adds no item, yet the hint goes: the call itself hides it, not its
  // outcome.
  Form->AddPath(folder.Path("missing.png"));
  EXPECT_FALSE(HintShown());
  EXPECT_EQ(ListCount(), 0);

  // The same file twice is listed twice; a file named directly is listed whatever it holds.
  Form->AddPaths({image, image, text});
  EXPECT_EQ(ListTexts(), (QStringList{image, image, text}));
  EXPECT_EQ(States(), (std::vector<int>{itsPending, itsPending, itsPending}));

  // A file named directly stands as it was given: not made absolute, its "." and "//" kept.
  const QString dotted = folder.Path() + "/.//one.png";
  // The working directory belongs to the whole process, so it is changed just around the call and
  // put back before anything is checked. While it is changed, the bare "one.png" names the image
  // in the scratch folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path().toStdString());
  Form->AddPaths({dotted, QStringLiteral("one.png")});
  std::filesystem::current_path(before);
  // The first three items come from the earlier call, so mid(3) leaves the two just added.
  EXPECT_EQ(ListTexts().mid(3), (QStringList{dotted, "one.png"}));

  // Emptying the list does not bring the hint back.
  Action("ActionRemoveAll")->trigger();
  EXPECT_EQ(ListCount(), 0);
  EXPECT_FALSE(HintShown());
}

// The hint lies over the list, where screen readers do not reach it: the list says it.
TEST_F(ImageListTest, TheListTellsTheHintWhileItIsShown) {
  TScratchFolder folder;
  MakeForm();
  auto* list = Find<QListWidget>("LV_Files");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Description), "Drag and drop your files here");
  EXPECT_EQ(accessible->text(QAccessible::Name), "Images to process");
  Form->AddPath(folder.Image("one.png"));
  EXPECT_FALSE(HintShown());
  // The interface fetched at the start is asked again, so the description must follow the state of
  // the hint at the moment of asking and not a text stored when the interface was made.
  EXPECT_EQ(accessible->text(QAccessible::Description), "");
}

// Shrinks the window to its minimum and checks by geometry that the list and the options column
// stay side by side and that no control in the column is cut off.
TEST_F(ImageListTest, AtTheSmallestSizeTheListLeavesTheOptionsColumnWhole) {
  MakeForm();
  Form->show();
  Form->resize(1, 1);  // as small as the window lets itself be
  auto* panel = Find<QWidget>("Panel_Options");
  auto* list = Find<QListWidget>("LV_Files");
  // The requested 1 by 1 is raised to the window's minimum size; the geometry is worth reading
  // only once that size has arrived and the list is visible.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->size() == Form->minimumSize() && list->isVisible(); }));
  // Runs a pending layout at once; without it the positions below could still be those of the
  // former size.
  Form->centralWidget()->layout()->activate();
  EXPECT_EQ(panel->width(), 272);
  EXPECT_GE(panel->height(), panel->minimumSizeHint().height());
  // Mapped into the central widget's coordinates, so that the list's left edge can be compared
  // with the right edge of the panel.
  const QRect shown(list->mapTo(Form->centralWidget(), QPoint(0, 0)), list->size());
  EXPECT_GT(shown.x(), panel->geometry().right()) << "the list covers the options column";
  EXPECT_GE(list->width(), 200);
  // QRect::right() is x + width - 1: in a central widget 800 wide the last column is 799, hence
  // the 1 taken off.
  EXPECT_LE(shown.right(), Form->centralWidget()->width() - 1);
  // Direct children only, because geometry() is relative to the parent: a grandchild's rectangle
  // would be measured from another corner than the panel's. Hidden controls are passed over, as
  // they take no part in the layout.
  for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!control->isHidden()) {
      EXPECT_TRUE(panel->rect().contains(control->geometry())) << control->objectName().toStdString();
    }
  }
}

// One folder is dropped twice, without and with recursion, each time on a new window. It holds the
// awkward cases: an upper-case extension, a text file, a hidden image, a link that leads back up,
// a named pipe and a file that is nothing but an extension.
TEST_F(ImageListTest, DroppedFolderIsScannedForKnownExtensionsIntoSubfoldersOnlyWhenRecursive) {
  TScratchFolder folder;
  const QString a = folder.Image("a.JPG");
  folder.Text("b.txt", "text");
  const QString sub = folder.Image("sub/sub.png");
  // A leading dot does not keep a file out: the recursive case expects this one as well.
  const QString hidden = folder.Image("sub/.hidden.bmp");
  // A link back to the top: followed, it would never end.
  std::filesystem::create_directory_symlink(folder.Path().toStdString(), folder.Path("sub/loop").toStdString());

  struct TCase {
    bool Recursive;
    QStringList Expected;
  };
  // A named pipe called like an image is no file to list; a file named ".png" is a PNG.
  ASSERT_EQ(::mkfifo(folder.Path("pipe.jpg").toLocal8Bit().constData(), 0600), 0);
  // Expected first in both cases, since "." sorts before "a". The files of a folder come before
  // those of its subfolders, so the recursive list is ".png", "a.JPG", "sub/.hidden.bmp",
  // "sub/sub.png".
  const QString dotPng = folder.Image(".png");
  // Inside each folder by name, as the core's scanner orders (its own tests hold the rules).
  for (const TCase& test : {TCase{false, {dotPng, a}}, TCase{true, {dotPng, a, hidden, sub}}}) {
    // Set before the window is made, so that the window starts with the choice under test.
    Options.ScanRecursively = test.Recursive;
    MakeForm();
    // The web address travels in the same drop and must add nothing; the expected lists hold local
    // paths only.
    Drop({QUrl::fromLocalFile(folder.Path()), QUrl(QStringLiteral("https://example.org/x.png"))});
    EXPECT_EQ(ListTexts(), test.Expected) << "recursive " << test.Recursive;
    EXPECT_FALSE(HintShown());
    // Each file found by the scan knows the folder that was dropped (%SUBDIR% is below it).
    for (int i = 0; i < static_cast<int>(test.Expected.size()); ++i)
      EXPECT_EQ(Form->ItemScanRoot(i), folder.Path().toStdString()) << i;
  }
  // A file dropped by itself has none.
  Drop({QUrl::fromLocalFile(a)});
  // The file lands behind the four items of the recursive case, at index 4, and its scan root is
  // the empty string.
  EXPECT_EQ(Form->ItemScanRoot(Find<QListWidget>("LV_Files")->count() - 1), "");
}

// Output folders below a scanned folder are skipped, or the results of an earlier run would be
// listed as new sources. The test counts the skipped ones and the messages about them.
TEST_F(ImageListTest, ARecursiveScanPassesOverTheOutputFolderWithOneNote) {
  TScratchFolder folder;
  const QString a = folder.Image("a.png");
  folder.Image("Resized/a.png");
  const QString c = folder.Image("sub/c.png");
  folder.Image("sub/Resized/c.png");
  Options.ScanRecursively = true;
  MakeForm();
  // Two folders in one drop, three output folders passed over: one note, after the drop.
  Drop({QUrl::fromLocalFile(folder.Path()), QUrl::fromLocalFile(folder.Path("sub"))});
  // "sub/c.png" is listed twice, once through the scan of the top folder and once through "sub"
  // itself. The count of 3 in the note arises the same way: "Resized" once, and "sub/Resized" once
  // for each of the two scans.
  EXPECT_EQ(ListTexts(), (QStringList{a, c, c}));
  // The note comes through the event loop, so it is waited for. The further turn of the loop gives
  // a second note the chance to appear before the count is checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.Shown.empty(); }, 5000));
  QCoreApplication::processEvents();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Information);
  EXPECT_EQ(Boxes.Shown[0].Text.toStdString(),
            "3 folder(s) named \"Resized\" were not scanned: the output file name pattern writes its files there.");
  // A pattern that writes elsewhere scans every folder, silently.
  Find<QLineEdit>("Edit_Pattern")->setText(QStringLiteral("/tmp/elsewhere/%FILE%"));
  Drop({QUrl::fromLocalFile(folder.Path("sub"))});
  // With the pattern pointing elsewhere "sub/Resized" is an ordinary folder: the three items so
  // far plus "sub/c.png" and "sub/Resized/c.png" make five.
  EXPECT_EQ(ListTexts().size(), 5);
  QCoreApplication::processEvents();
  EXPECT_EQ(Boxes.Shown.size(), 1u);
}

TEST_F(ImageListTest, LongPathsAreElidedAlikeWithoutAScrollBar) {
  TScratchFolder folder;
  const QString shortPath = folder.Image("a.png");
  // Two folder names of 60 letters make the path over 120 characters long, while each name stays
  // well within what file systems accept.
  const QString longPath = folder.Image(std::string(60, 'd') + "/" + std::string(60, 'e') + "/photo.png");
  // Whichever comes first, every row is as wide as the list.
  for (const QStringList& order : {QStringList{shortPath, longPath}, QStringList{longPath, shortPath}}) {
    MakeForm();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Form->AddPaths(order);
    auto* list = Find<QListWidget>("LV_Files");
    QCoreApplication::processEvents();
    // Elided rows leave nothing to scroll to sideways. A row as wide as its text would bring up
    // this bar.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    for (int row = 0; row < list->count(); ++row)
      EXPECT_EQ(list->visualItemRect(list->item(row)).width(), list->viewport()->width()) << row;
    // A wider window widens the rows with it.
    Form->resize(1100, Form->height());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return list->visualItemRect(list->item(1)).width() == list->viewport()->width(); }, 5000));
    // Guards the wait above: had the list kept its old width, rows and viewport would agree
    // without having grown.
    EXPECT_GT(list->viewport()->width(), 500);
  }
}

// The first half removes by the menu command, the second by the Delete key, which must act only
// while the list has the focus.
TEST_F(ImageListTest, RemoveSelectedKeepsTheOthersInOrderAndDeleteActsOnTheListOnly) {
  TScratchFolder folder;
  MakeForm();
  QStringList paths;
  for (const char* name : {"0.png", "1.png", "2.png", "3.png"}) paths << folder.Image(name);
  Form->AddPaths(paths);
  auto* list = Find<QListWidget>("LV_Files");
  list->item(0)->setSelected(true);
  // Rows 0 and 2 are picked with a gap on purpose. Once row 0 is gone the old row 2 is row 1, so a
  // removal that kept using the first indexes would take the wrong file.
  list->item(2)->setSelected(true);
  Action("ActionRemoveSelected")->trigger();
  EXPECT_EQ(ListTexts(), (QStringList{paths[1], paths[3]}));

  Form->show();
  // Focus and key presses go by the active window, so the window must be active before the keys
  // are sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  // Something has to be selected while the pattern edit has the focus; otherwise Delete would
  // leave the list alone for lack of a selection and prove nothing.
  list->item(0)->setSelected(true);
  auto* pattern = Find<QLineEdit>("Edit_Pattern");
  pattern->setFocus();
  QTest::keyClick(pattern, Qt::Key_Delete);
  EXPECT_EQ(ListCount(), 2) << "Delete in the pattern edit removed list items";
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(ListTexts(), (QStringList{paths[3]}));
}

TEST_F(ImageListTest, ExportPutsEveryPathOnTheClipboardEachEndedByCrLf) {
  TScratchFolder folder;
  MakeForm();
  // The blank and the colon in the names must come out as they are, with no quoting or escaping.
  const QStringList paths{folder.Image("a b.png"), folder.Image("c.png"), folder.Image("d:e.png")};
  Form->AddPaths(paths);
  // One item is selected to show that the export takes the whole list and not the selection.
  Find<QListWidget>("LV_Files")->item(1)->setSelected(true);
  Action("ActionExportPathsToClipboard")->trigger();
  // The last path gets its line end too, so the text is three complete lines.
  const QByteArray expected = (paths[0] + "\r\n" + paths[1] + "\r\n" + paths[2] + "\r\n").toUtf8();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), expected);
}

TEST_F(ImageListTest, CtrlASelectsEveryItemButCtrlShiftADoesNot) {
  TScratchFolder folder;
  MakeForm();
  Form->AddPaths({folder.Image("a.png"), folder.Image("b.png"), folder.Image("c.png")});
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto* list = Find<QListWidget>("LV_Files");
  list->setFocus();
  // Tried first, while nothing is selected: if Shift were ignored the count would be 3 and not 0.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(list->selectedItems().size(), 0);
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list->selectedItems().size(), 3);
}

// Goes from the menu command through a replaced dialog to the list, then builds the real dialog
// from the recorded request to see what its filters let through.
TEST_F(ImageListTest, AddFilesDialogOffersBothFiltersAndAddsWhatWasChosen) {
  TScratchFolder folder;
  const QString image = folder.Image("PHOTO.JPG");
  const QString text = folder.Text("readme.txt", "text");
  std::vector<TOpenFilesRequest> asked;
  TDialogHandler dialogs;
  dialogs.OpenFiles = [&](const TOpenFilesRequest& request) -> std::optional<QStringList> {
    asked.push_back(request);
    // The first question is answered with two files, every later one with nullopt, which stands
    // for a cancelled dialog.
    return asked.size() == 1 ? std::optional<QStringList>(QStringList{image, text}) : std::nullopt;
  };
  SetDialogHandler(dialogs);
  MakeForm();
  Action("ActionAddFiles")->trigger();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Title, "Add files");
  ASSERT_EQ(asked[0].Filters.size(), 2u);
  // The visible text is composed from the masks, so the two are compared with each other; the
  // lines below check only parts of the mask list.
  EXPECT_EQ(asked[0].Filters[0].Text, "Image files (" + asked[0].Filters[0].Masks + ")");
  EXPECT_TRUE(asked[0].Filters[0].Masks.startsWith("*.bmp;")) << asked[0].Filters[0].Masks.toStdString();
  EXPECT_TRUE(asked[0].Filters[0].Masks.contains("*.jpg;"));
  EXPECT_TRUE(asked[0].Filters[0].Masks.endsWith(";*.webp;*.avif;*.heic;*.heif;*.hif;*.jxl"))
      << asked[0].Filters[0].Masks.toStdString();
  EXPECT_EQ(asked[0].Filters[1].Text, "All files (*.*)");
  EXPECT_EQ(asked[0].SelectedFilter, 0);
  EXPECT_EQ(ListTexts(), (QStringList{image, text}));

  Action("ActionAddFiles")->trigger();  // cancelled
  EXPECT_EQ(ListCount(), 2);

  // The real dialog lists an upper-case image name under "Image files" and hides the rest.
  std::unique_ptr<QFileDialog> dialog(CreateOpenFilesDialog(Form.get(), asked[0]));
  EXPECT_EQ(dialog->windowTitle(), "Add files");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog->viewMode(), QFileDialog::Detail);
  dialog->setDirectory(folder.Path());
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QModelIndex root = model->index(folder.Path());
  // The model reads a folder in the background, so its rows are there only some time after the
  // directory is set.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) > 0; }, 20000));
  auto names = [&] {
    QStringList listed;
    for (int row = 0; row < model->rowCount(root); ++row) listed << model->index(row, 0, root).data().toString();
    listed.sort();
    return listed;
  };
  EXPECT_EQ(names(), (QStringList{"PHOTO.JPG"}));
  // The dialog's own list shows the texts as built; choosing in it filters by them.
  auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 2);
  EXPECT_EQ(types->itemText(0), asked[0].Filters[0].Text);
  EXPECT_EQ(types->itemText(1), "All files (*.*)");
  types->setCurrentIndex(1);
  // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so the
  // signal is sent by hand to make the dialog filter.
  emit types->activated(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return names().size() == 2; }, 5000)) << names().join(",").toStdString();
  types->setCurrentIndex(0);
  emit types->activated(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return names() == QStringList{"PHOTO.JPG"}; }, 5000))
      << names().join(",").toStdString();
}

TEST_F(ImageListTest, AddFolderScansTheChosenFolder) {
  TScratchFolder folder;
  const QString image = folder.Image("in/x.png");
  QString title;
  TDialogHandler dialogs;
  dialogs.SelectFolder = [&](const QString& asked) -> std::optional<QString> {
    title = asked;
    return folder.Path("in");
  };
  SetDialogHandler(dialogs);
  MakeForm();
  Action("ActionAddFolder")->trigger();
  EXPECT_EQ(title, "Select directory:");
  EXPECT_EQ(ListTexts(), (QStringList{image}));
}

// Adding between BeginListUpdate and EndListUpdate must not paint the list per file, even when
// events are handled in between.
TEST_F(ImageListTest, ManyFilesInOneBracketRepaintTheListOnce) {
  TScratchFolder folder;
  const QString image = folder.Image("a.png");
  MakeForm();
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  auto* viewport = Find<QListWidget>("LV_Files")->viewport();
  struct TPaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++Paints;
      // False lets the event go on to the viewport: the filter counts paints and does not stop
      // them.
      return false;
    }
  } counter;
  viewport->installEventFilter(&counter);
  Form->HideDropHint();  // the hint panel covers the list while it is shown
  Form->AddFile(image.toStdString());
  // Shows first that a single file does cause a paint here. Without this the zero further down
  // could simply mean that the counter sees nothing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.Paints >= 1; }, 5000)) << "no paint without a bracket";
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // The loop was turned twice before this, so that paints still due from the first file do not
  // count against the bracket.
  counter.Paints = 0;
  QStringList paths;
  for (int i = 0; i < 10000; ++i) paths << image;
  Form->BeginListUpdate();
  for (int i = 0; i < paths.size(); ++i) {
    Form->AddFile(paths[i].toStdString());
    // Turns the event loop at 0, 1000, up to 9000, ten times in all; each turn would deliver a
    // paint if the bracket did not hold it back.
    if (i % 1000 == 0) QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Paints, 0);
  Form->EndListUpdate();
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.Paints >= 1; }, 5000));
  // The paint after the bracket may come in two parts, but its number must not grow with the 10000
  // files.
  EXPECT_LE(counter.Paints, 2);
  EXPECT_EQ(ListCount(), 10001);
}

}  // namespace
}  // namespace vantrel::uitest
