/*
 * Builds the main window and keeps it in step with runs, resizes, drops and palette changes. The
 * constructor first makes the commands as QAction objects, then the options column and the image
 * list, then the menus, and FormCreate last brings lists, settings and sizes in. Menus, check
 * boxes and shortcuts share the same QAction, so checking or disabling a command in one place
 * shows in the others. ActionProcessingUpdate sets which commands can be used from whether a run
 * is going on. Dropped paths are handed to FormDropFiles, and closing the window can emit
 * ReadyToQuit.
 */
#include "ui/FormMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/ImageOptions.h"
#include "platform/TaskPool.h"
#include "ui/ResultInbox.h"
#include "ui/ColorBox.h"
#include "ui/FileListWidget.h"
#include "ui/FormAbout.h"
#include "ui/FormMainRunView.h"
#include "ui/FormMainTexts.h"
#include "ui/LanguageMenu.h"
#include "ui/LocalPaths.h"
#include "ui/Mnemonics.h"
#include "ui/ProgramLinks.h"
#include "ui/ReadableColors.h"
#include "ui/Shell.h"

namespace vantrel {

namespace {

// The designed client area and the width of the options column.
constexpr int DesignedClientWidth = 594;
// A lower bound: FormCreate takes the larger of this and the height the options column asks for,
// so long wrapped captions can make the window start higher.
constexpr int DesignedClientHeight = 418;
// The width before growth; resizeEvent adds the pattern field's growth to it. The widest fixed row
// fits with room to spare: indent 24, fitting box 208, gap 3 and help button 24 make 259.
constexpr int OptionsColumnWidth = 272;
constexpr int PatternFieldWidth = 173;  // at the designed size
// Of the width past the designed one, the part the pattern field takes (the list takes the
// rest), and the most it takes: a typed absolute pattern shows whole.
constexpr int PatternShareOfExtraWidth = 2;  // one half
// With a share of one half the cap is reached at 960 extra pixels, which is a client width of 594
// + 960 = 1554. Past that the list gets the whole rest.
constexpr int MaximumPatternGrowth = 480;
constexpr int MinimumListWidth = 200;  // the narrowest image list that still shows a file's name

// Copies the widget's font and replaces the size alone, so family and style stay the system's.
// Pixels are used because the controls have fixed pixel heights; a point size would grow with the
// screen's resolution setting and could outgrow them. The widget itself is not changed until the
// caller sets the font.
QFont FontOfPixelSize(const QWidget* widget, int pixels) {
  QFont font = widget->font();
  font.setPixelSize(pixels);
  return font;
}

// Makes an icon button owned by its parent. It has no text, so the caller has to give it a tool
// tip and an accessible name, as CreateControls does. With TabFocus the Tab key reaches it, but a
// click leaves the focus where it was, for example in the pattern field.
QToolButton* NewSpeedButton(QWidget* parent, const char* name, const QString& icon, QSize size) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);  // flat
  button->setIcon(QIcon(icon));
  button->setIconSize(QSize(16, 16));
  button->setFixedSize(size);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// The local file paths of a drop, every byte kept; other addresses are not files.
std::vector<std::string> LocalPathsOf(const QMimeData* data) {
  // PathOfUrl answers with an empty string for a URL that is left out, and the order of the others
  // is kept: two files and a web link give two paths. An empty result is what the drag and drop
  // handlers take as "nothing for us".
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (std::string path = PathOfUrl(url); !path.empty()) paths.push_back(std::move(path));
  return paths;
}

}  // namespace

// The order of the steps carries dependencies. CreateActions takes icons from ImageListLarge,
// CreateControls copies captions from the actions and adds one of them to the list, CreateMenus
// puts the actions into menus, and FormCreate works on the finished controls.
TFormMain::TFormMain(TSettings& settings, QWidget* parent) : QMainWindow(parent), FSettings(settings) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(FormMainText("TFORMMAIN.CAPTION"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/vantrel.svg")));
  setAcceptDrops(true);
  ImageListSmall = {
      QIcon(QStringLiteral(":/icons/state-pending.svg")), QIcon(QStringLiteral(":/icons/state-processed.svg")),
      QIcon(QStringLiteral(":/icons/state-failed.svg")), QIcon(QStringLiteral(":/icons/state-skipped.svg"))};
  // Used by position: CreateActions takes entry 0 for the process command and entry 1 for cancel,
  // so the order must stay.
  ImageListLarge = {QIcon(QStringLiteral(":/icons/process.svg")), QIcon(QStringLiteral(":/icons/cancel.svg"))};
  CreateActions();
  CreateControls();
  CreateMenus();
  // A translation written for the captions without their mnemonics leaves items without one:
  // they get the first free letter of their menu (items that have one keep it).
  AssignMnemonics(menuBar()->actions());
  // The search is recursive, so submenus and the popup menus owned by the window are covered too.
  // The language menu has no entries yet at this point; it is filled later, in FormCreate.
  for (QMenu* menu : findChildren<QMenu*>()) AssignMnemonics(*menu);
  FormCreate();
}

// Makes a command owned by the window and records it in FActions. CreateActions walks that list at
// its end to add the commands to the window, so a command made after that loop would not get its
// shortcut working there by itself. The caption is looked up once, here.
QAction* TFormMain::NewAction(const char* name, const char* category, const char* textIdentifier) {
  auto* action = new QAction(FormMainText(textIdentifier), this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("Category", QString::fromLatin1(category));
  FActions << action;
  return action;
}

// Creates the commands group by group, makes the options checkable, then connects the handlers and
// adds the commands to the window. A checkable command without a handler here, such as
// ActionScanRecursively, simply holds its choice in its checked state.
void TFormMain::CreateActions() {
  ActionAddFiles = NewAction("ActionAddFiles", "File", "TFORMMAIN.ACTIONADDFILES.CAPTION");
  ActionAddFiles->setShortcut(QKeySequence(Qt::Key_F3));
  ActionAddFolder = NewAction("ActionAddFolder", "File", "TFORMMAIN.ACTIONADDFOLDER.CAPTION");
  ActionAddFolder->setShortcut(QKeySequence(Qt::Key_F4));
  ActionProcessImages = NewAction("ActionProcessImages", "File", "TFORMMAIN.ACTIONPROCESSIMAGES.CAPTION");
  ActionProcessImages->setShortcut(QKeySequence(Qt::Key_F6));
  ActionProcessImages->setIcon(ImageListLarge[0]);
  ActionCancelProcessImages =
      NewAction("ActionCancelProcessImages", "File", "TFORMMAIN.ACTIONCANCELPROCESSIMAGES.CAPTION");
  ActionCancelProcessImages->setIcon(ImageListLarge[1]);
  ActionExit = NewAction("ActionExit", "File", "TFORMMAIN.ACTIONEXIT.CAPTION");
  // On macOS Qt moves an action with this role into the application menu, as it does with the
  // AboutRole further down; on other systems both stay where CreateMenus puts them.
  ActionExit->setMenuRole(QAction::QuitRole);

  ActionScanRecursively = NewAction("ActionScanRecursively", "Options", "TFORMMAIN.ACTIONSCANRECURSIVELY.CAPTION");
  ActionShowFinishedMessage =
      NewAction("ActionShowFinishedMessage", "Options", "TFORMMAIN.ACTIONSHOWFINISHEDMESSAGE.CAPTION");
  ActionProcessInParallel =
      NewAction("ActionProcessInParallel", "Options", "TFORMMAIN.ACTIONPROCESSINPARALLEL.CAPTION");
  ActionKeepCreatedDate = NewAction("ActionKeepCreatedDate", "Options", "TFORMMAIN.ACTIONKEEPCREATEDDATE.CAPTION");
  ActionKeepModifiedDate = NewAction("ActionKeepModifiedDate", "Options", "TFORMMAIN.ACTIONKEEPMODIFIEDDATE.CAPTION");
  ActionAutoOrient = NewAction("ActionAutoOrient", "Options", "TFORMMAIN.ACTIONAUTOORIENT.CAPTION");
  ActionKeepMetadata = NewAction("ActionKeepMetadata", "Options", "TFORMMAIN.ACTIONKEEPMETADATA.CAPTION");
  ActionKeepLocation = NewAction("ActionKeepLocation", "Options", "TFORMMAIN.ACTIONKEEPLOCATION.CAPTION");
  ActionKeepAnimation = NewAction("ActionKeepAnimation", "Options", "TFORMMAIN.ACTIONKEEPANIMATION.CAPTION");
  ActionNoUpscale = NewAction("ActionNoUpscale", "Options", "TFORMMAIN.ACTIONNOUPSCALE.CAPTION");
  {
    static constexpr const char* filterActions[][2] = {
        {"ActionFilterArea", "TFORMMAIN.ACTIONFILTERAREA.CAPTION"},
        {"ActionFilterLanczos", "TFORMMAIN.ACTIONFILTERLANCZOS.CAPTION"},
        {"ActionFilterMitchell", "TFORMMAIN.ACTIONFILTERMITCHELL.CAPTION"},
        {"ActionFilterBSpline", "TFORMMAIN.ACTIONFILTERBSPLINE.CAPTION"},
        {"ActionFilterLinear", "TFORMMAIN.ACTIONFILTERLINEAR.CAPTION"},
        {"ActionFilterNearest", "TFORMMAIN.ACTIONFILTERNEAREST.CAPTION"}};
    // Checking one filter unchecks the previous one, and a click on the checked one leaves it
    // checked. Nothing is checked yet at this point.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (const auto& [name, text] : filterActions) {
      QAction* action = NewAction(name, "Options", text);
      action->setCheckable(true);
      // The size is read before the append below, so the number is the place in the table: area 0,
      // Lanczos 1, Mitchell 2, up to nearest 5. Moving a table row changes the number that a
      // filter carries, so readers of this property depend on the order.
      action->setProperty("Filter", static_cast<int>(ActionsResampleFilter.size()));
      group->addAction(action);
      ActionsResampleFilter << action;
    }
  }
  ActionAlphaWeighted = NewAction("ActionAlphaWeighted", "Options", "TFORMMAIN.ACTIONALPHAWEIGHTED.CAPTION");
  ActionLinearLight = NewAction("ActionLinearLight", "Options", "TFORMMAIN.ACTIONLINEARLIGHT.CAPTION");
  ActionDraftDecode = NewAction("ActionDraftDecode", "Options", "TFORMMAIN.ACTIONDRAFTDECODE.CAPTION");
  ActionFormatOptions = NewAction("ActionFormatOptions", "Options", "TFORMMAIN.ACTIONFORMATOPTIONS.CAPTION");
  ActionPercentageSize = NewAction("ActionPercentageSize", "Options", "TFORMMAIN.ACTIONPERCENTAGESIZE.CAPTION");
  // Executing a checkable command flips it (ActionCheckboxExecute): Qt's checkable actions do.
  for (QAction* action :
       {ActionScanRecursively, ActionShowFinishedMessage, ActionProcessInParallel, ActionKeepCreatedDate,
        ActionKeepModifiedDate, ActionAutoOrient, ActionKeepMetadata, ActionKeepLocation, ActionNoUpscale,
        ActionPercentageSize, ActionAlphaWeighted, ActionLinearLight, ActionDraftDecode})
    action->setCheckable(true);
  // The location is part of the metadata: its option only means something while that is kept.
  connect(ActionKeepMetadata, &QAction::toggled, this, [this] { ActionProcessingUpdate(); });
  ActionKeepAnimation->setCheckable(true);

  ActionOpenSelected = NewAction("ActionOpenSelected", "Images", "TFORMMAIN.ACTIONOPENSELECTED.CAPTION");
  ActionOpenContainingFolder =
      NewAction("ActionOpenContainingFolder", "Images", "TFORMMAIN.ACTIONOPENCONTAININGFOLDER.CAPTION");
  ActionExportPathsToClipboard =
      NewAction("ActionExportPathsToClipboard", "Images", "TFORMMAIN.ACTIONEXPORTPATHSTOCLIPBOARD.CAPTION");
  ActionRemoveSelected = NewAction("ActionRemoveSelected", "Images", "TFORMMAIN.ACTIONREMOVESELECTED.CAPTION");
  // Delete also edits text in the width, height and pattern fields, so this shortcut must not
  // belong to the whole window. The widget context needs the action to be on the list itself,
  // which CreateControls does with LV_Files->addAction.
  ActionRemoveSelected->setShortcut(QKeySequence(Qt::Key_Delete));
  ActionRemoveSelected->setShortcutContext(Qt::WidgetShortcut);  // acts on the list only
  ActionRemoveAll = NewAction("ActionRemoveAll", "Images", "TFORMMAIN.ACTIONREMOVEALL.CAPTION");
  ActionRemoveAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  ActionRemoveSuccessful = NewAction("ActionRemoveSuccessful", "Images", "TFORMMAIN.ACTIONREMOVESUCCESSFUL.CAPTION");

  ActionViewThumbnails = NewAction("ActionViewThumbnails", "View", "TFORMMAIN.ACTIONVIEWTHUMBNAILS.CAPTION");
  ActionViewThumbnails->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  ActionViewDetails = NewAction("ActionViewDetails", "View", "TFORMMAIN.ACTIONVIEWDETAILS.CAPTION");
  ActionViewDetails->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  ActionViewPreview = NewAction("ActionViewPreview", "View", "TFORMMAIN.ACTIONVIEWPREVIEW.CAPTION");
  ActionViewPreview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  for (QAction* action : {ActionViewThumbnails, ActionViewDetails, ActionViewPreview}) action->setCheckable(true);
  ActionSortListByColumn = NewAction("ActionSortListByColumn", "View", "TFORMMAIN.ACTIONSORTLISTBYCOLUMN.CAPTION");

  ActionHelp = NewAction("ActionHelp", "Help", "TFORMMAIN.ACTIONHELP.CAPTION");
  ActionForum = NewAction("ActionForum", "Help", "TFORMMAIN.ACTIONFORUM.CAPTION");
  ActionHistory = NewAction("ActionHistory", "Help", "TFORMMAIN.ACTIONHISTORY.CAPTION");
  ActionAbout = NewAction("ActionAbout", "Help", "TFORMMAIN.ACTIONABOUT.CAPTION");
  ActionAbout->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
  ActionAbout->setMenuRole(QAction::AboutRole);

  // The handlers hang on triggered, which a user's choice or trigger() sends but setChecked does
  // not, so setting a checked state from code does not run them. ActionKeepMetadata above uses
  // toggled instead, because the location option has to follow its state however that changes.
  connect(ActionAddFiles, &QAction::triggered, this, &TFormMain::ActionAddFilesExecute);
  connect(ActionAddFolder, &QAction::triggered, this, &TFormMain::ActionAddFolderExecute);
  connect(ActionProcessImages, &QAction::triggered, this, &TFormMain::ActionProcessImagesExecute);
  connect(ActionCancelProcessImages, &QAction::triggered, this, &TFormMain::ActionCancelProcessImagesExecute);
  connect(ActionExit, &QAction::triggered, this, &TFormMain::ActionExitExecute);
  connect(ActionFormatOptions, &QAction::triggered, this, &TFormMain::ActionFormatOptionsExecute);
  connect(ActionPercentageSize, &QAction::triggered, this, &TFormMain::ActionPercentageSizeExecute);
  connect(ActionOpenSelected, &QAction::triggered, this, &TFormMain::ActionOpenSelectedExecute);
  connect(ActionOpenContainingFolder, &QAction::triggered, this, &TFormMain::ActionOpenContainingFolderExecute);
  connect(ActionExportPathsToClipboard, &QAction::triggered, this, &TFormMain::ActionExportPathsToClipboardExecute);
  connect(ActionRemoveSelected, &QAction::triggered, this, &TFormMain::ActionRemoveSelectedExecute);
  connect(ActionRemoveAll, &QAction::triggered, this, &TFormMain::ActionRemoveAllExecute);
  connect(ActionRemoveSuccessful, &QAction::triggered, this, &TFormMain::ActionRemoveSuccessfulExecute);
  connect(ActionHelp, &QAction::triggered, this, &TFormMain::ActionHelpExecute);
  connect(ActionForum, &QAction::triggered, this, &TFormMain::ActionForumExecute);
  connect(ActionHistory, &QAction::triggered, this, &TFormMain::ActionHistoryExecute);
  connect(ActionAbout, &QAction::triggered, this, &TFormMain::ActionAboutExecute);
  connect(ActionViewThumbnails, &QAction::triggered, this, &TFormMain::ActionViewThumbnailsExecute);
  connect(ActionViewDetails, &QAction::triggered, this, &TFormMain::ActionViewDetailsExecute);
  connect(ActionViewPreview, &QAction::triggered, this, &TFormMain::ActionViewPreviewExecute);
  connect(ActionSortListByColumn, &QAction::triggered, this, &TFormMain::ActionSortListByColumnExecute);

  // Every command but "Remove" works anywhere in the window ("Remove" is the list's).
  for (QAction* action : FActions)
    if (action != ActionRemoveSelected) addAction(action);
}

// Lays out the options column from top to bottom, then the list with its hint panel, and last the
// timers and the remaining connections. The actions must exist already, since the check boxes and
// the list use them. The vertical gaps are explicit spacings in rows, because the layout's own
// spacing is 0.
void TFormMain::CreateControls() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("Panel_Client"));
  auto* columns = new QHBoxLayout(central);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  // The options column.
  Panel_Options = new QWidget(central);
  Panel_Options->setObjectName(QStringLiteral("Panel_Options"));
  Panel_Options->setFixedWidth(OptionsColumnWidth);
  auto* rows = new QVBoxLayout(Panel_Options);
  rows->setContentsMargins(0, 16, 0, 12);
  rows->setSpacing(0);
  // Remembers the rows so that one pass at the end can give a stretch to those that do not end in
  // one.
  QList<QHBoxLayout*> rowLayouts;
  // The indent becomes the row's left margin; the row starts empty and is owned by the column's
  // layout. Rows appear in the order of the calls, so spacings have to be added to rows between
  // them.
  auto addRow = [&](int indent) {
    auto* row = new QHBoxLayout();
    rowLayouts << row;
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(0);
    rows->addLayout(row);
    return row;
  };
  auto newLabel = [&](const char* name, const char* textIdentifier) {
    auto* label = new QLabel(FormMainText(textIdentifier), Panel_Options);
    label->setObjectName(QString::fromLatin1(name));
    return label;
  };

  BitBtn_ProcessImages = new QPushButton(Panel_Options);
  BitBtn_ProcessImages->setObjectName(QStringLiteral("BitBtn_ProcessImages"));
  BitBtn_ProcessImages->setFixedSize(224, 40);
  BitBtn_ProcessImages->setIconSize(QSize(32, 32));
  BitBtn_ProcessImages->setFont(FontOfPixelSize(BitBtn_ProcessImages, 16));
  addRow(16)->addWidget(BitBtn_ProcessImages);
  // An empty row for the progress bar, filled a few lines below once the bar is set up.
  addRow(16);

  ProgressBar = new QProgressBar(Panel_Options);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setAccessibleName(FormMainText("TFORMMAIN.PROGRESSBAR.ACCESSIBLENAME"));
  ProgressBar->setRange(0, 100);
  // "n of m": the files finished against the list as it is now.
  ProgressBar->setTextVisible(true);
  ProgressBar->setAlignment(Qt::AlignCenter);
  ProgressBar->setFixedSize(224, 20);
  QSizePolicy keepPlace = ProgressBar->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);  // hiding the bar must not move the panel
  ProgressBar->setSizePolicy(keepPlace);
  // Takes the last item of the column, which is the empty row made above. This holds as long as
  // nothing else is added to rows in between; a spacing there would make the last item a spacer,
  // whose layout() is null.
  rows->itemAt(rows->count() - 1)->layout()->addWidget(ProgressBar);
  rows->addSpacing(12);

  // Width and height.
  Label_Width = newLabel("Label_Width", "TFORMMAIN.LABEL_WIDTH.CAPTION");
  Label_Height = newLabel("Label_Height", "TFORMMAIN.LABEL_HEIGHT.CAPTION");
  // Both size boxes come from here, so they share range, size and key handling. A value set
  // outside the range is brought to its nearest limit by QSpinBox.
  auto newSize = [&](const char* name) {
    auto* edit = new QSpinBox(Panel_Options);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(TImageOptions::TargetSizeRange.Min, TImageOptions::TargetSizeRange.Max);
    edit->setFixedSize(96, 33);
    edit->setFont(FontOfPixelSize(edit, 19));
    edit->setAcceptDrops(false);  // a dropped file goes to the list, not into the number
    // Sends the box's key presses through eventFilter to SpinEdit_SizeKeyDown. The filter compares
    // against the two known boxes, so a further box made here would have to be added there as
    // well.
    edit->installEventFilter(this);
    return edit;
  };
  SpinEdit_Width = newSize("SpinEdit_Width");
  SpinEdit_Height = newSize("SpinEdit_Height");
  {
    auto* row = addRow(24);
    auto* widthColumn = new QVBoxLayout();
    widthColumn->setSpacing(2);
    widthColumn->addWidget(Label_Width);
    widthColumn->addWidget(SpinEdit_Width);
    auto* heightColumn = new QVBoxLayout();
    heightColumn->setSpacing(2);
    heightColumn->addWidget(Label_Height);
    heightColumn->addWidget(SpinEdit_Height);
    row->addLayout(widthColumn);
    row->addSpacing(16);
    row->addLayout(heightColumn);
    row->addStretch();
  }
  rows->addSpacing(6);

  CheckBox_PercentageSize = new QCheckBox(Panel_Options);
  CheckBox_PercentageSize->setObjectName(QStringLiteral("CheckBox_PercentageSize"));
  CheckBox_NoUpscale = new QCheckBox(Panel_Options);
  CheckBox_NoUpscale->setObjectName(QStringLiteral("CheckBox_NoUpscale"));
  addRow(24)->addWidget(CheckBox_PercentageSize);
  rows->addSpacing(2);
  addRow(24)->addWidget(CheckBox_NoUpscale);
  // A check box shows its command's caption and checked state and executes it.
  for (auto [box, action] :
       {std::pair{CheckBox_PercentageSize, ActionPercentageSize}, std::pair{CheckBox_NoUpscale, ActionNoUpscale}}) {
    // The first copy of caption and state is made by hand, since the signals connected below
    // report later changes only. The settings arrive afterwards, in FormCreate, and reach the box
    // through toggled.
    box->setText(action->text());
    box->setChecked(action->isChecked());
    // The box's state, however it changed (a click, a key, an assistive tool's Toggle), runs the
    // command; the command's toggled sets the box back to the same state, which ends the round.
    connect(box, &QCheckBox::toggled, action, [action, box](bool checked) {
      // When the command changes first, say from a menu, its toggled sets the box, and the box's
      // own signal then arrives here with both states equal. Returning at this point keeps the
      // command from being run a second time.
      if (checked == action->isChecked()) return;
      action->trigger();
      // Example with a disabled, unchecked command: a click checks the box, trigger() does
      // nothing, and this line unchecks the box again. That calls this lambda once more with false
      // against false, and it returns at the test above.
      box->setChecked(action->isChecked());  // the command decides (a disabled one refuses)
    });
    connect(action, &QAction::toggled, box, &QCheckBox::setChecked);
    // The changed signal does not say which property changed, so the caption is copied again at
    // each one. That way a new caption on the command also reaches the box.
    connect(action, &QAction::changed, box, [action, box] { box->setText(action->text()); });
  }
  rows->addSpacing(10);

  // The fixed size keeps a long item from widening the box and with it the column, whose own width
  // is fixed.
  auto newCombo = [&](const char* name, int width, int height) {
    auto* combo = new QComboBox(Panel_Options);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(false);
    combo->setFixedSize(width, height);
    combo->setFont(FontOfPixelSize(combo, 15));
    return combo;
  };

  // Fitting method.
  Label_Fit = newLabel("Label_Fit", "TFORMMAIN.LABEL_FIT.CAPTION");
  addRow(24)->addWidget(Label_Fit);
  rows->addSpacing(2);
  ComboBox_Fit = newCombo("ComboBox_Fit", 208, 28);
  SpeedButton_FittingMethodsHelp = NewSpeedButton(Panel_Options, "SpeedButton_FittingMethodsHelp",
                                                  QStringLiteral(":/icons/help.svg"), QSize(24, 24));
  {
    auto* row = addRow(24);
    row->addWidget(ComboBox_Fit);
    row->addSpacing(3);
    row->addWidget(SpeedButton_FittingMethodsHelp);
    row->addStretch();
  }
  rows->addSpacing(10);

  // Output format and quality, with the warning button in the margin before the format.
  Label_OutputFormat = newLabel("Label_OutputFormat", "TFORMMAIN.LABEL_OUTPUTFORMAT.CAPTION");
  Label_JpegQuality = newLabel("Label_JpegQuality", "TFORMMAIN.LABEL_JPEGQUALITY.CAPTION");
  ComboBox_Format = newCombo("ComboBox_Format", 104, 28);
  ComboBox_JpegQuality = newCombo("ComboBox_JpegQuality", 96, 28);
  SpeedButton_FormatWarning =
      NewSpeedButton(Panel_Options, "SpeedButton_FormatWarning", QStringLiteral(":/icons/warning.svg"), QSize(23, 28));
  {
    auto* labels = addRow(24);
    // At least as wide as its box and the gap; a longer text widens it, or wraps it where the
    // column ends, and is never cut off.
    Label_OutputFormat->setMinimumWidth(104 + 8);
    // Wrapping makes the height of these labels depend on the width they get. This is why
    // FormCreate asks the panel for its heightForWidth and not just for its minimum size hint.
    for (QLabel* label : {Label_OutputFormat, Label_JpegQuality}) {
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);  // each sits on its box
    }
    labels->addWidget(Label_OutputFormat);
    labels->addWidget(Label_JpegQuality);
    labels->addStretch();
    rows->addSpacing(2);
    // No indent here: the warning button's 23 pixels and the gap of 1 make up the 24 that the
    // other rows have as margin, so the format box lines up with the boxes above and below it.
    auto* boxes = addRow(0);
    // Without keeping its place, hiding the warning button would move both boxes 23 pixels to the
    // left.
    auto keep = SpeedButton_FormatWarning->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    SpeedButton_FormatWarning->setSizePolicy(keep);
    boxes->addWidget(SpeedButton_FormatWarning);
    boxes->addSpacing(1);
    boxes->addWidget(ComboBox_Format);
    boxes->addSpacing(8);
    boxes->addWidget(ComboBox_JpegQuality);
    boxes->addStretch();
  }
  rows->addSpacing(10);

  // Background colour.
  Label_BackgroundColor = newLabel("Label_BackgroundColor", "TFORMMAIN.LABEL_BACKGROUNDCOLOR.CAPTION");
  addRow(24)->addWidget(Label_BackgroundColor);
  rows->addSpacing(2);
  ColorBox_Background = new TColorBox(Panel_Options);
  ColorBox_Background->setObjectName(QStringLiteral("ColorBox_Background"));
  ColorBox_Background->setFixedSize(208, 26);
  ColorBox_Background->setFont(FontOfPixelSize(ColorBox_Background, 15));
  addRow(24)->addWidget(ColorBox_Background);
  rows->addSpacing(12);

  // Output file-name pattern.
  Label_OutputFilePattern = newLabel("Label_OutputFilePattern", "TFORMMAIN.LABEL_OUTPUTFILEPATTERN.CAPTION");
  addRow(16)->addWidget(Label_OutputFilePattern);
  rows->addSpacing(2);
  Edit_Pattern = new QLineEdit(Panel_Options);
  Edit_Pattern->setObjectName(QStringLiteral("Edit_Pattern"));
  // Indent 16, field 173 and two buttons of 26 make 241 of the column's 272. resizeEvent widens
  // field and column by the same amount, so the 31 pixels left on the right stay the same.
  Edit_Pattern->setFixedSize(PatternFieldWidth, 25);
  Edit_Pattern->setFont(FontOfPixelSize(Edit_Pattern, 13));
  // A file dropped on the field then goes to the window, which accepts drops, instead of being
  // inserted as text into the pattern.
  Edit_Pattern->setAcceptDrops(false);
  SpeedButton_InsertTag =
      NewSpeedButton(Panel_Options, "SpeedButton_InsertTag", QStringLiteral(":/icons/tag.svg"), QSize(26, 25));
  SpeedButton_SelectFolder =
      NewSpeedButton(Panel_Options, "SpeedButton_SelectFolder", QStringLiteral(":/icons/folder.svg"), QSize(26, 25));
  {
    auto* row = addRow(16);
    row->addWidget(Edit_Pattern);
    row->addWidget(SpeedButton_InsertTag);
    row->addWidget(SpeedButton_SelectFolder);
    row->addStretch();
  }
  // Takes the spare height at the bottom, so the rows stay together at the top when the window
  // grows.
  rows->addStretch();
  // Every row keeps its controls at their left indent.
  for (QHBoxLayout* row : rowLayouts)
    if (row->count() == 0 || !row->itemAt(row->count() - 1)->spacerItem()) row->addStretch();

  // Icon-only buttons: the hint is also the name a screen reader says.
  for (auto [button, identifier] :
       {std::pair{SpeedButton_FittingMethodsHelp, "TFORMMAIN.SPEEDBUTTON_FITTINGMETHODSHELP.HINT"},
        std::pair{SpeedButton_FormatWarning, "TFORMMAIN.SPEEDBUTTON_FORMATWARNING.HINT"},
        std::pair{SpeedButton_InsertTag, "TFORMMAIN.SPEEDBUTTON_INSERTTAG.HINT"},
        std::pair{SpeedButton_SelectFolder, "TFORMMAIN.SPEEDBUTTON_SELECTFOLDER.HINT"}}) {
    button->setToolTip(FormMainText(identifier));
    button->setAccessibleName(button->toolTip());
  }
  // A label cannot take the focus itself; with a buddy, the mnemonic in its caption moves the
  // focus to the control it names.
  Label_Width->setBuddy(SpinEdit_Width);
  Label_Height->setBuddy(SpinEdit_Height);
  Label_Fit->setBuddy(ComboBox_Fit);
  Label_OutputFormat->setBuddy(ComboBox_Format);
  Label_JpegQuality->setBuddy(ComboBox_JpegQuality);
  connect(ComboBox_JpegQuality, &QComboBox::currentIndexChanged, this, &TFormMain::ShowJpegQualityBox);
  Label_BackgroundColor->setBuddy(ColorBox_Background);
  Label_OutputFilePattern->setBuddy(Edit_Pattern);

  // The image list.
  LV_Files = new TFileListWidget(central);
  LV_Files->setObjectName(QStringLiteral("LV_Files"));
  LV_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LV_Files->setSelectionBehavior(QAbstractItemView::SelectRows);
  LV_Files->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Lets Qt work out the layout from one item's size instead of measuring each, which matters in
  // long lists. It requires that the items really have the same size.
  LV_Files->setUniformItemSizes(true);
  LV_Files->setIconSize(QSize(16, 16));
  // Shortens a long entry in its middle, so its beginning and its end, where a path has the file
  // name, stay readable.
  LV_Files->setTextElideMode(Qt::ElideMiddle);
  LV_Files->setContextMenuPolicy(Qt::CustomContextMenu);
  LV_Files->setMinimumWidth(MinimumListWidth);
  // Gives the widget-level Delete shortcut its widget; without this line the key would do nothing
  // in the list.
  LV_Files->addAction(ActionRemoveSelected);
  // eventFilter needs the list's resize events to keep the hint panel as large as the list.
  LV_Files->installEventFilter(this);
  LV_Files->setAccessibleName(FormMainText("TFORMMAIN.LV_FILES.ACCESSIBLENAME"));
  connect(LV_Files, &QListWidget::doubleClicked, this, &TFormMain::LV_FilesDblClick);
  connect(LV_Files, &QListWidget::customContextMenuRequested, this, &TFormMain::LV_FilesContextMenu);

  // Owned by the window for now; FormCreate moves it into the list. It is in no layout, so its
  // position and size are set by hand there and in eventFilter.
  Panel_DragAndDrop = new QWidget(this);
  Panel_DragAndDrop->setObjectName(QStringLiteral("Panel_DragAndDrop"));
  Label_DragAndDrop = new QLabel(FormMainText("TFORMMAIN.LABEL_DRAGANDDROP.CAPTION"), Panel_DragAndDrop);
  Label_DragAndDrop->setObjectName(QStringLiteral("Label_DragAndDrop"));
  Label_DragAndDrop->setAlignment(Qt::AlignCenter);
  Label_DragAndDrop->setWordWrap(true);
  Label_DragAndDrop->setFont(FontOfPixelSize(Label_DragAndDrop, 21));
  auto* hintLayout = new QVBoxLayout(Panel_DragAndDrop);
  hintLayout->setContentsMargins(5, 0, 5, 0);
  hintLayout->addWidget(Label_DragAndDrop);

  columns->addWidget(Panel_Options);
  CreateViewControls(central);  // the list, in the splitter with the preview pane
  // Splitter_Preview has to be there by now, so CreateViewControls must come first. The stretch
  // factor gives the splitter the width that the fixed options column leaves.
  columns->addWidget(Splitter_Preview, 1);
  setCentralWidget(central);

  Timer_ProgressBar = new QTimer(this);
  Timer_ProgressBar->setObjectName(QStringLiteral("Timer_ProgressBar"));
  // Fires once per start, a second later; starting it again while it runs begins the second anew.
  Timer_ProgressBar->setSingleShot(true);
  Timer_ProgressBar->setInterval(1000);
  connect(Timer_ProgressBar, &QTimer::timeout, this, &TFormMain::Timer_ProgressBarTimer);
  // The reports of the workers reach the list 20 times a second at most: often enough to read
  // as live, and rarely enough that a single worker on small files hardly waits for the list's
  // repaints (at 60 a second it lost about a tenth of its time to them).
  FListUpdateTimer = new QTimer(this);
  // Single-shot with 50 ms gives the limit of 1000 / 50 = 20 updates a second: a start leads to
  // one flush, and the next flush needs a new start.
  FListUpdateTimer->setSingleShot(true);
  FListUpdateTimer->setInterval(50);
  connect(FListUpdateTimer, &QTimer::timeout, this, &TFormMain::FlushListUpdate);

  // The combo boxes are still empty here. Adding the first item to an empty one changes its
  // current index from -1 to 0, so this handler and ShowJpegQualityBox can already be called while
  // the lists are being filled, unless signals are blocked.
  connect(ComboBox_Format, &QComboBox::currentIndexChanged, this, &TFormMain::ComboBox_FormatChange);
  connect(SpeedButton_FormatWarning, &QToolButton::clicked, this, &TFormMain::SpeedButton_FormatWarningClick);
  connect(SpeedButton_FittingMethodsHelp, &QToolButton::clicked, this, &TFormMain::SpeedButton_FittingMethodsHelpClick);
  connect(SpeedButton_InsertTag, &QToolButton::clicked, this, &TFormMain::SpeedButton_InsertTagClick);
  connect(SpeedButton_SelectFolder, &QToolButton::clicked, this, &TFormMain::SpeedButton_SelectFolderClick);

  // The option controls of the column, for code that treats them as one group. The process button
  // and the progress bar are left out on purpose of use: they belong to the run, not to the
  // options. A new option control has to be entered here to be part of the group.
  FPanelControls = {Label_Width,
                    SpinEdit_Width,
                    Label_Height,
                    SpinEdit_Height,
                    CheckBox_PercentageSize,
                    CheckBox_NoUpscale,
                    Label_Fit,
                    ComboBox_Fit,
                    SpeedButton_FittingMethodsHelp,
                    SpeedButton_FormatWarning,
                    Label_OutputFormat,
                    ComboBox_Format,
                    Label_JpegQuality,
                    ComboBox_JpegQuality,
                    Label_BackgroundColor,
                    ColorBox_Background,
                    Label_OutputFilePattern,
                    Edit_Pattern,
                    SpeedButton_InsertTag,
                    SpeedButton_SelectFolder};
}

// Puts the existing commands into menus; no command is made in the part shown by these lines. A
// menu entry is the QAction itself, so its caption, shortcut, check mark and enabled state need no
// copying.
void TFormMain::CreateMenus() {
  QMenuBar* mainMenu = menuBar();
  mainMenu->setObjectName(QStringLiteral("MainMenu"));
  // The window is made the owner, since QMenuBar::addMenu does not take ownership of a menu passed
  // to it. This also lets the constructor's search find the menu for its mnemonics.
  auto newMenu = [&](const char* name, const char* textIdentifier) {
    auto* menu = new QMenu(FormMainText(textIdentifier), this);
    menu->setObjectName(QString::fromLatin1(name));
    mainMenu->addMenu(menu);
    return menu;
  };
  MI_File = newMenu("MI_File", "TFORMMAIN.MI_FILE.CAPTION");
  MI_File->addAction(ActionAddFiles);
  MI_File->addAction(ActionAddFolder);
  MI_File->addSeparator();
  MI_File->addAction(ActionProcessImages);
  MI_File->addAction(ActionCancelProcessImages);
  MI_File->addSeparator();
  MI_File->addAction(ActionExit);

  MI_Options = newMenu("MI_Options", "TFORMMAIN.MI_OPTIONS.CAPTION");
  MI_Options->addAction(ActionScanRecursively);
  MI_Options->addAction(ActionShowFinishedMessage);
  MI_Options->addAction(ActionProcessInParallel);
  MI_Options->addSeparator();
  MI_Options->addAction(ActionKeepCreatedDate);
  MI_Options->addAction(ActionKeepModifiedDate);
  MI_Options->addAction(ActionAutoOrient);
  MI_Options->addAction(ActionKeepMetadata);
  MI_Options->addAction(ActionKeepLocation);
  MI_Options->addAction(ActionKeepAnimation);
  MI_Options->addSeparator();
  // Kept in a member so that ActionProcessingUpdate can disable the submenu as a whole during a
  // run.
  MI_ResampleFilter = MI_Options->addMenu(FormMainText("TFORMMAIN.MI_RESAMPLEFILTER.CAPTION"));
  MI_ResampleFilter->setObjectName(QStringLiteral("MI_ResampleFilter"));
  MI_ResampleFilter->addActions(ActionsResampleFilter.toList());
  MI_Options->addAction(ActionAlphaWeighted);
  MI_Options->addAction(ActionLinearLight);
  MI_Options->addAction(ActionDraftDecode);
  MI_Options->addSeparator();
  MI_Options->addAction(ActionFormatOptions);

  // The bar shows menus in the order they are added, so the place of these two calls decides where
  // their menus stand, between Options and Language.
  CreateViewMenu();
  CreatePresetsMenu();

  // Filled by the language menu builder.
  MI_Language = newMenu("MI_Language", "TFORMMAIN.MI_LANGUAGE.CAPTION");

  MI_Help = newMenu("MI_Help", "TFORMMAIN.MI_HELP.CAPTION");
  MI_Help->addAction(ActionHelp);
  MI_Help->addAction(ActionForum);
  MI_Help->addSeparator();
  MI_Help->addAction(ActionHistory);
  MI_Help->addAction(ActionAbout);

  // Not part of the menu bar. It shares its commands with the rest of the window, so the remove
  // commands that ActionProcessingUpdate disables during a run are greyed here too.
  PopupMenu_Files = new QMenu(this);
  PopupMenu_Files->setObjectName(QStringLiteral("PopupMenu_Files"));
  PopupMenu_Files->addAction(ActionOpenSelected);
  PopupMenu_Files->addAction(ActionOpenContainingFolder);
  PopupMenu_Files->addSeparator();
  PopupMenu_Files->addAction(ActionExportPathsToClipboard);
  PopupMenu_Files->addSeparator();
  PopupMenu_Files->addAction(ActionRemoveSelected);
  PopupMenu_Files->addAction(ActionRemoveAll);
  PopupMenu_Files->addAction(ActionRemoveSuccessful);

  PopupMenu_Tags = new QMenu(this);
  PopupMenu_Tags->setObjectName(QStringLiteral("PopupMenu_Tags"));
}

// Brings the built window into its starting state. The order matters: a combo box can be set only
// to an item it has, so BuildLists comes before the settings are copied; the panes follow the
// settings; and ActionProcessingUpdate comes last because it reads the state of
// ActionKeepMetadata.
void TFormMain::FormCreate() {
  // 1. The hint panel lies over the list and fills it.
  Panel_DragAndDrop->setParent(LV_Files);
  // A plain child widget does not paint its background by itself; without this the list would show
  // through behind the hint.
  Panel_DragAndDrop->setAutoFillBackground(true);
  ApplyHintColors();
  Panel_DragAndDrop->setGeometry(LV_Files->contentsRect());
  // Needed because setParent hides a widget, even one that was visible before.
  Panel_DragAndDrop->show();
  // Screen readers do not reach the panel inside the list: the list tells its hint.
  LV_Files->setAccessibleDescription(Label_DragAndDrop->text());

  // 2. The designed size, and the smallest one: no lower than designed, the whole options column
  // beside a usable list.
  BindProcessButton(ActionProcessImages, 0);
  // The designed height is that of the client area, while resize() counts the menu bar in, so its
  // height is added. With a bar of 22 pixels and a column that needs 450, the window becomes 472
  // high; with a column that needs 400 the designed 418 counts and it becomes 440.
  const int menuHeight = menuBar()->sizeHint().height();
  const int panelHeight = std::max({DesignedClientHeight, Panel_Options->minimumSizeHint().height(),
                                    Panel_Options->heightForWidth(OptionsColumnWidth)});  // wrapped labels
  resize(DesignedClientWidth, panelHeight + menuHeight);
  // The smallest width is 272 + 200 = 472 unless the layout asks for more, so the window can be
  // made narrower than designed. An explicit minimum also stops the layout from imposing its own,
  // which would rise as resizeEvent widens the column and would hinder narrowing the window again.
  setMinimumSize(minimumSizeHint().expandedTo(QSize(OptionsColumnWidth + MinimumListWidth, panelHeight + menuHeight)));

  // 3. No run yet.
  ProgressBar->hide();
  ActionCancelProcessImages->setEnabled(false);

  // 4. The lists, each combo box on its first item.
  BuildLists();

  // 5. The settings, into the controls.
  CopySettingsToControls(FSettings);

  // 6. The language menu.
  BuildLanguageMenu(*MI_Language, this);

  // 7. The View menu's panes, as the settings have them.
  ApplyViewOptions();

  // Also needed without a run: it disables the location option if the settings have metadata
  // switched off.
  ActionProcessingUpdate();
}

// Runs at start and again after a palette change. The colours are read from the window's palette,
// because the palettes of panel and label still hold what the last call set and would keep the
// colours of the old theme.
void TFormMain::ApplyHintColors() {
  // The hint is navy on the window's colour; on a dark one navy cannot be read, and the
  // palette's link colour (or its text colour) takes its place.
  const QColor background = palette().color(QPalette::Window);
  QPalette panel = Panel_DragAndDrop->palette();
  panel.setColor(QPalette::Window, background);
  Panel_DragAndDrop->setPalette(panel);
  QPalette label = Label_DragAndDrop->palette();
  label.setColor(QPalette::WindowText,
                 FirstReadableOn(background, {QColor(0x00, 0x00, 0x80), palette().color(QPalette::Link),
                                              palette().color(QPalette::WindowText)}));
  Label_DragAndDrop->setPalette(label);
}

void TFormMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The palettes set on the panel and the label raise change events for those widgets, not for the
  // window, so this does not call itself again.
  if (event->type() == QEvent::PaletteChange) ApplyHintColors();
}

// Works out the enabled states afresh from IsProcessing, so it can be called at any time and as
// often as needed. It has to be called again when a run starts or ends, since it does not watch
// for that itself.
void TFormMain::ActionProcessingUpdate() {
  const bool idle = !IsProcessing();
  for (QAction* action :
       {ActionRemoveSelected, ActionRemoveSuccessful, ActionRemoveAll, ActionAddFiles, ActionAddFolder,
        ActionKeepCreatedDate, ActionKeepModifiedDate, ActionAutoOrient, ActionKeepMetadata, ActionAlphaWeighted,
        ActionLinearLight, ActionDraftDecode, ActionFormatOptions})
    action->setEnabled(idle);
  // Two conditions meet here: no run, and metadata being kept. Just the enabled state changes; the
  // check mark stays, so switching metadata off and on again brings back the earlier choice.
  ActionKeepLocation->setEnabled(idle && ActionKeepMetadata->isChecked());
  ViewProcessingUpdate(idle);
  // Disabling the submenu is enough to keep the filters out of reach, without touching the
  // separate filter commands.
  MI_ResampleFilter->setEnabled(idle);
  ActionKeepAnimation->setEnabled(idle);
}

// Goes through closeEvent, so the command and the window's close button take the same path.
void TFormMain::ActionExitExecute() {
  close();
}

// The forum, history and fitting-methods handlers follow the same pattern: one function supplies
// the address or file name, and OpenPathOrWarn receives it together with this window.
void TFormMain::ActionHelpExecute() {
  OpenPathOrWarn(HelpIndexUrl(), this);
}

void TFormMain::ActionForumExecute() {
  OpenPathOrWarn(ForumUrl(), this);
}

void TFormMain::ActionHistoryExecute() {
  OpenPathOrWarn(VersionHistoryFileName(), this);
}

void TFormMain::SpeedButton_FittingMethodsHelpClick() {
  OpenPathOrWarn(FittingMethodsHelpUrl(), this);
}

// The dialog is made at the first use and kept as a child of the window, so a second call shows
// the same one. Until then FAbout is null, which closeEvent has to test for.
void TFormMain::ActionAboutExecute() {
  if (!FAbout) FAbout = new TFormAbout(this);
  FAbout->ShowAbout();
}

// Closing is not refused: FormCloseQuery gives no answer that is looked at, and the event is
// accepted. FClosed makes the query and the signal happen once, however often a close event
// arrives. While a processor is still alive, ReadyToQuit is not emitted here, so a receiver that
// quits on it does not do so at this point.
void TFormMain::closeEvent(QCloseEvent* event) {
  if (!FClosed) FormCloseQuery();
  event->accept();
  // The program ends with the window, also while a stopped run finishes its file.
  if (FAbout) FAbout->hide();
  if (!FClosed) {
    // Set before the signal, so a receiver that closes the window again finds it closed and causes
    // no second query or signal.
    FClosed = true;
    if (!ProcessorAlive()) emit ReadyToQuit();
  }
}

// Centres the window at its first show and not later, so hiding and showing it again keeps the
// place the user gave it.
void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShownOnce) return;
  FShownOnce = true;
  // Centred on the screen when first shown.
  if (const QScreen* shown = screen()) {
    // The available area leaves out task bars and docks. The frame's size is used, so the title
    // bar counts in the centring. On an area of 1920 by 1040 at 0,0 the centre is 959,519, and a
    // frame of 610 by 480 goes to 654,279. The last term corrects for a difference between pos()
    // and the frame's corner.
    const QRect area = shown->availableGeometry();
    const QRect frame = frameGeometry();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) + (pos() - frame.topLeft()));
  }
}

void TFormMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // At the designed size and below, the options column is as designed; a wider window gives
  // the pattern field (and so its column) a share of the extra width, the list the rest.
  const int extra = std::max(0, event->size().width() - DesignedClientWidth);
  // At a width of 794 the extra is 200 and the growth 100: the column becomes 372, the field 273,
  // and the splitter goes from 322 to 422. The division drops an odd pixel, which goes to the
  // splitter. Below 594 the extra is held at 0, so the column does not shrink.
  const int growth = std::min(MaximumPatternGrowth, extra / PatternShareOfExtraWidth);
  // setFixedWidth sets minimum and maximum alike, so the minimum tells the width now in force. The
  // test saves a new layout when only the height changed or the growth is at its cap.
  if (Panel_Options->minimumWidth() != OptionsColumnWidth + growth) {
    Panel_Options->setFixedWidth(OptionsColumnWidth + growth);
    Edit_Pattern->setFixedWidth(PatternFieldWidth + growth);
  }
}

// A drag that is not accepted here gets no drop, so dragged text or web links are turned away from
// the start.
void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPathsOf(event->mimeData()).empty()) event->acceptProposedAction();
}

// The same test as on entry, so the answer to the drag does not change while it moves over the
// window.
void TFormMain::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalPathsOf(event->mimeData()).empty()) event->acceptProposedAction();
}

// Reads the paths anew from the drop's own data instead of keeping them from the drag's start; a
// drop without local files is left unaccepted.
void TFormMain::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPathsOf(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  FormDropFiles(paths);
}

// Looks at events of watched children and passes them on; the handlers called here do not consume
// anything. A resize event is sent after the widget has its new geometry, so contentsRect() is
// already current when the hint panel is fitted to it.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == Splitter_Preview) PlacePreviewPane();
  if (event->type() == QEvent::Resize && watched == Panel_DragAndDrop->parent())
    Panel_DragAndDrop->setGeometry(static_cast<QWidget*>(watched)->contentsRect());
  // The comparison with the two boxes is what makes the cast to QSpinBox valid, and the event type
  // the one to QKeyEvent.
  if (event->type() == QEvent::KeyPress && (watched == SpinEdit_Width || watched == SpinEdit_Height))
    SpinEdit_SizeKeyDown(*static_cast<QSpinBox*>(watched), *static_cast<QKeyEvent*>(event));
  return QMainWindow::eventFilter(watched, event);
}

void TFormMain::SpinEdit_SizeKeyDown(QSpinBox& edit, const QKeyEvent& key) {
  // The field does Ctrl+C, Ctrl+X and Ctrl+V itself; with Shift or Alt held as well it
  // would not, so those are done here. The key goes on to the field either way.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  // Leaves unless Ctrl is held together with another modifier. Plain Ctrl+V returns here, as the
  // field would otherwise paste twice; Shift+V returns for lack of Ctrl; Ctrl+Shift+V goes on. The
  // keypad flag was removed above because it would make plain Ctrl look like a combination.
  if (!(modifiers & Qt::ControlModifier) || modifiers == Qt::ControlModifier) return;
  // QSpinBox keeps its inner line edit behind a protected accessor, so it is looked up as a child.
  auto* text = edit.findChild<QLineEdit*>();
  if (!text) return;
  switch (key.key()) {
    case Qt::Key_C:
      text->copy();
      break;
    case Qt::Key_X:
      text->cut();
      break;
    case Qt::Key_V:
      // The line edit checks the result with the spin box's validator, so a paste that would make
      // the text invalid changes nothing.
      text->paste();
      break;
    default:
      break;
  }
}

}  // namespace vantrel
