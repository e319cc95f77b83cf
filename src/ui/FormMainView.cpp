// The View menu of the main window: thumbnails in the image list, the list in columns
// (Details), and the preview pane beside it. The pictures, headers and previews are made by the
// engine (core/Thumbnail.h, core/ImagePreview.h) on threads of their own; the window only asks
// for them and shows them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <memory>

#include "core/ImagePreview.h"
#include "platform/TaskPool.h"
#include "ui/ColorBox.h"
#include "ui/FileDetailsModel.h"
#include "ui/FileListDelegate.h"
#include "ui/FileListWidget.h"
#include "ui/FileListRoles.h"
#include "ui/FormMain.h"
#include "ui/FormMainTexts.h"
#include "ui/PreviewPane.h"
#include "ui/ResultInbox.h"
#include "ui/ThumbnailLoader.h"

namespace vantrel {

namespace {

// Sorts the Details view by each column's own numbers (or lower-case texts).
class TDetailsSortModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    const QVariant a = left.data(TFileDetailsModel::SortRole);
    const QVariant b = right.data(TFileDetailsModel::SortRole);
    if (a.typeId() == QMetaType::QString) {
      const int order = QString::compare(a.toString(), b.toString());
      return order != 0 ? order < 0 : left.row() < right.row();  // equal names keep the list's order
    }
    const qint64 x = a.toLongLong();
    const qint64 y = b.toLongLong();
    return x != y ? x < y : left.row() < right.row();
  }
};

constexpr int PreviewDelayMs = 250;
constexpr int MinimumListWidthForPreview = 100;  // the list keeps this much beside a wide pane  // after the last change of an option or of the selection

}  // namespace

void TFormMain::CreateViewControls(QWidget* parent) {
  FThumbnails = new TThumbnailLoader(this);
  FThumbnails->setObjectName(QStringLiteral("ThumbnailLoader"));
  FListDelegate = new TFileListDelegate(*FThumbnails, ThumbnailSide, this);
  FPreviewInbox = std::make_unique<TResultInbox>(*this);
  FPreviewPool = std::make_unique<TTaskPool>(1);

  Splitter_Preview = new QSplitter(Qt::Horizontal, parent);
  Splitter_Preview->setObjectName(QStringLiteral("Splitter_Preview"));
  Splitter_Preview->setChildrenCollapsible(false);

  Panel_List = new QWidget(Splitter_Preview);
  Panel_List->setObjectName(QStringLiteral("Panel_List"));
  auto* stack = new QStackedLayout(Panel_List);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(LV_Files);

  FDetailsModel = new TFileDetailsModel(*FThumbnails, this);
  FDetailsProxy = new TDetailsSortModel(this);
  FDetailsProxy->setSourceModel(FDetailsModel);
  FDetailsProxy->setSortRole(TFileDetailsModel::SortRole);
  FDetailsProxy->setDynamicSortFilter(true);
  TV_Details = new QTreeView(Panel_List);
  TV_Details->setObjectName(QStringLiteral("TV_Details"));
  TV_Details->setAccessibleName(FormMainText("TFORMMAIN.TV_DETAILS.ACCESSIBLENAME"));
  TV_Details->setAccessibleDescription(FormMainText("TFORMMAIN.TV_DETAILS.ACCESSIBLEDESCRIPTION"));
  TV_Details->setModel(FDetailsProxy);
  TV_Details->setRootIsDecorated(false);
  TV_Details->setUniformRowHeights(true);
  TV_Details->setItemsExpandable(false);
  TV_Details->setAllColumnsShowFocus(true);
  TV_Details->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TV_Details->setSelectionBehavior(QAbstractItemView::SelectRows);
  TV_Details->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TV_Details->setTextElideMode(Qt::ElideMiddle);
  TV_Details->setIconSize(QSize(16, 16));
  TV_Details->setContextMenuPolicy(Qt::CustomContextMenu);
  TV_Details->setSortingEnabled(true);
  TV_Details->sortByColumn(-1, Qt::AscendingOrder);  // the list's order until a header is clicked
  TV_Details->header()->setSortIndicatorShown(true);
  TV_Details->header()->setSectionsMovable(false);
  TV_Details->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  TV_Details->header()->setAccessibleName(FormMainText("TFORMMAIN.TV_DETAILS.HEADER.ACCESSIBLENAME"));
  TV_Details->header()->setStretchLastSection(false);
  TV_Details->setColumnWidth(TFileDetailsModel::dcName, 180);
  TV_Details->setColumnWidth(TFileDetailsModel::dcFolder, 140);
  // The number columns as wide as their titles (and a size's text): no title is cut off.
  const QFontMetrics metrics(TV_Details->header()->font());
  for (int column = TFileDetailsModel::dcSize; column < TFileDetailsModel::dcCount; ++column)
    TV_Details->setColumnWidth(column, std::max(metrics.horizontalAdvance(TFileDetailsModel::ColumnTitle(column)),
                                                metrics.horizontalAdvance(QStringLiteral("00000 × 00000 px"))) +
                                           28);
  TV_Details->addAction(ActionRemoveSelected);
  TV_Details->installEventFilter(this);
  stack->addWidget(TV_Details);
  connect(TV_Details, &QTreeView::doubleClicked, this, &TFormMain::LV_FilesDblClick);
  connect(TV_Details, &QTreeView::customContextMenuRequested, this,
          [this](const QPoint& position) { PopupMenu_Files->popup(TV_Details->viewport()->mapToGlobal(position)); });
  connect(TV_Details->header(), &QHeaderView::customContextMenuRequested, this,
          &TFormMain::TV_DetailsHeaderContextMenu);
  connect(TV_Details->header(), &QHeaderView::sortIndicatorChanged, this,
          [this] { ViewProcessingUpdate(!IsProcessing()); });
  connect(TV_Details->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormMain::TV_DetailsSelectionChanged);
  connect(TV_Details->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (FSyncingSelection || !current.isValid()) return;
            const int item = ItemOfDetailsRow(current.row());
            FSyncingSelection = true;
            LV_Files->setCurrentRow(item, QItemSelectionModel::NoUpdate);
            FSyncingSelection = false;
          });

  Panel_Preview = new TPreviewPane(Splitter_Preview);
  Panel_Preview->hide();
  Splitter_Preview->addWidget(Panel_List);
  Splitter_Preview->addWidget(Panel_Preview);
  // A wider window widens the list; the pane keeps the width it was given.
  Splitter_Preview->setStretchFactor(0, 1);
  Splitter_Preview->setStretchFactor(1, 0);
  Splitter_Preview->installEventFilter(this);

  PopupMenu_DetailsHeader = new QMenu(this);
  PopupMenu_DetailsHeader->setObjectName(QStringLiteral("PopupMenu_DetailsHeader"));
  PopupMenu_DetailsHeader->addAction(ActionSortListByColumn);

  // Thumbnails: asked for as the list is painted, and for a page around it after each scroll.
  Timer_Thumbnails = new QTimer(this);
  Timer_Thumbnails->setSingleShot(true);
  Timer_Thumbnails->setInterval(30);
  connect(Timer_Thumbnails, &QTimer::timeout, this, &TFormMain::RequestThumbnails);
  connect(LV_Files->verticalScrollBar(), &QScrollBar::valueChanged, this, &TFormMain::ScheduleThumbnails);
  connect(FThumbnails, &TThumbnailLoader::Ready, this, [this] {
    // A picture came: the list repaints (once per burst: the viewport collects the updates).
    if (ActionViewThumbnails->isChecked()) {
      LV_Files->viewport()->update();
      TV_Details->viewport()->update();
    }
  });
  connect(LV_Files->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    if (ActionViewDetails->isChecked()) RequestHeaders(first, last);
    ScheduleThumbnails();
  });

  // The preview follows the selected item and every option of the panel and the menus.
  Timer_Preview = new QTimer(this);
  Timer_Preview->setObjectName(QStringLiteral("Timer_Preview"));
  Timer_Preview->setSingleShot(true);
  Timer_Preview->setInterval(PreviewDelayMs);
  connect(Timer_Preview, &QTimer::timeout, this, &TFormMain::MakePreview);
  connect(LV_Files, &QListWidget::currentRowChanged, this, &TFormMain::SchedulePreview);
}

void TFormMain::CreateViewMenu() {
  MI_View = new QMenu(FormMainText("TFORMMAIN.MI_VIEW.CAPTION"), this);
  MI_View->setObjectName(QStringLiteral("MI_View"));
  menuBar()->addMenu(MI_View);
  MI_View->addAction(ActionViewThumbnails);
  MI_View->addAction(ActionViewDetails);
  MI_View->addAction(ActionViewPreview);
  MI_View->addSeparator();
  MI_View->addAction(ActionSortListByColumn);

  // Every option a run takes changes the preview, and the planned sizes of the Details view.
  connect(SpinEdit_Width, &QSpinBox::valueChanged, this, &TFormMain::OptionsChanged);
  connect(SpinEdit_Height, &QSpinBox::valueChanged, this, &TFormMain::OptionsChanged);
  for (QComboBox* box : {ComboBox_Fit, ComboBox_Format, ComboBox_JpegQuality, static_cast<QComboBox*>(ColorBox_Background)})
    connect(box, &QComboBox::currentIndexChanged, this, &TFormMain::OptionsChanged);
  connect(ColorBox_Background, &QComboBox::activated, this, &TFormMain::OptionsChanged);
  connect(Edit_Pattern, &QLineEdit::textChanged, this, &TFormMain::OptionsChanged);
  for (QAction* action : {ActionNoUpscale, ActionPercentageSize, ActionAutoOrient, ActionKeepMetadata, ActionKeepLocation})
    connect(action, &QAction::toggled, this, &TFormMain::OptionsChanged);
}

void TFormMain::ApplyViewOptions() {
  const bool thumbnails = ActionViewThumbnails->isChecked();
  const bool details = ActionViewDetails->isChecked();
  const bool preview = ActionViewPreview->isChecked();

  // Thumbnails: the list's items grow to the pictures' size, drawn by the thumbnail delegate.
  if (thumbnails != (LV_Files->itemDelegate() == FListDelegate)) {
    if (thumbnails) {
      LV_Files->setItemDelegate(FListDelegate);
      LV_Files->setIconSize(QSize(ThumbnailSide, ThumbnailSide));
      TV_Details->setItemDelegateForColumn(TFileDetailsModel::dcName, FListDelegate);
    } else {
      LV_Files->setItemDelegate(new TFileRowDelegate(LV_Files));
      LV_Files->setIconSize(QSize(16, 16));
      TV_Details->setItemDelegateForColumn(TFileDetailsModel::dcName, nullptr);
      FThumbnails->DropQueued();
    }
    LV_Files->doItemsLayout();
    TV_Details->doItemsLayout();
  }

  // Details: the table follows the list only while it is shown; hidden, it costs the list nothing.
  auto* stack = static_cast<QStackedLayout*>(Panel_List->layout());
  if (details) {
    FDetailsModel->SetOptions(ControlOptions());
    FDetailsModel->SetSource(LV_Files->model());
    stack->setCurrentWidget(TV_Details);
    if (LV_Files->count() > 0) RequestHeaders(0, LV_Files->count() - 1);
    // The list's selection carries over.
    FSyncingSelection = true;
    TV_Details->selectionModel()->clearSelection();
    QItemSelection selection;
    for (int row = 0; row < FDetailsProxy->rowCount(); ++row)
      if (QListWidgetItem* item = LV_Files->item(ItemOfDetailsRow(row)); item && item->isSelected())
        selection.select(FDetailsProxy->index(row, 0), FDetailsProxy->index(row, TFileDetailsModel::dcCount - 1));
    TV_Details->selectionModel()->select(selection, QItemSelectionModel::Select);
    FSyncingSelection = false;
  } else {
    stack->setCurrentWidget(LV_Files);
    FDetailsModel->SetSource(nullptr);
  }
  PlaceDropHint();

  // Preview: the pane beside the list, at its remembered width.
  if (preview != !Panel_Preview->isHidden()) {
    if (preview) {
      Panel_Preview->show();
      FPreviewWidthPending = true;
      PlacePreviewPane();
      SchedulePreview();
    } else {
      FPreviewWidth = PreviewPaneWidth();
      Panel_Preview->hide();
      ++FPreviewGeneration;  // a preview under way is not shown
      Panel_Preview->ShowNothing();
    }
  }
  ViewProcessingUpdate(!IsProcessing());
  ScheduleThumbnails();
}

void TFormMain::PlacePreviewPane() {
  // The remembered width is given once the splitter has its own: before the window is shown
  // it has none to share out.
  if (!FPreviewWidthPending || !Splitter_Preview->isVisible()) return;
  FPreviewWidthPending = false;
  const int total = std::max(2, Splitter_Preview->width() - Splitter_Preview->handleWidth());
  const int pane = FPreviewWidth > 0 ? std::min(FPreviewWidth, std::max(1, total - MinimumListWidthForPreview))
                                     : total / 2;
  Splitter_Preview->setSizes({std::max(1, total - pane), std::max(1, pane)});
}

int TFormMain::PreviewPaneWidth() const {
  if (Panel_Preview && !Panel_Preview->isHidden() && Splitter_Preview->sizes().size() > 1)
    return Splitter_Preview->sizes().at(1);
  return FPreviewWidth;
}

void TFormMain::PlaceDropHint() {
  // The hint lies over whichever view shows the list.
  QWidget* view = ActionViewDetails->isChecked() ? static_cast<QWidget*>(TV_Details) : LV_Files;
  if (Panel_DragAndDrop->parent() != view) {
    const bool hidden = Panel_DragAndDrop->isHidden();
    Panel_DragAndDrop->setParent(view);
    Panel_DragAndDrop->setGeometry(view->contentsRect());
    Panel_DragAndDrop->setVisible(!hidden);
  }
  // Screen readers do not reach the panel inside the view: the view tells its hint.
  const bool hint = !Panel_DragAndDrop->isHidden();
  LV_Files->setAccessibleDescription(hint && view == LV_Files ? Label_DragAndDrop->text() : QString());
  TV_Details->setAccessibleDescription(hint && view == TV_Details
                                           ? Label_DragAndDrop->text()
                                           : FormMainText("TFORMMAIN.TV_DETAILS.ACCESSIBLEDESCRIPTION"));
}

void TFormMain::ActionViewThumbnailsExecute() {
  ApplyViewOptions();
}

void TFormMain::ActionViewDetailsExecute() {
  ApplyViewOptions();
}

void TFormMain::ActionViewPreviewExecute() {
  ApplyViewOptions();
}

void TFormMain::ViewProcessingUpdate(bool idle) {
  if (!FThumbnails) return;
  // A run's workers go first: no thumbnail or preview starts while it goes, and a sorted
  // Details view keeps its rows where they are until the run ends (then sorts once): rows
  // moving under the pointer as files end would be hard to follow, and costly to move.
  FThumbnails->SetPaused(!idle);
  FDetailsProxy->setDynamicSortFilter(idle);
  ActionSortListByColumn->setEnabled(idle && ActionViewDetails->isChecked() &&
                                     (FDetailsProxy->sortColumn() >= 0 || FSortMenuColumn >= 0));
  if (idle) {
    if (FDetailsModel->Source()) FDetailsModel->SetOptions(ControlOptions());
    SchedulePreview();
  }
}

int TFormMain::ItemOfDetailsRow(int row) const {
  const QModelIndex index = FDetailsProxy->mapToSource(FDetailsProxy->index(row, 0));
  return index.isValid() ? index.row() : -1;
}

void TFormMain::ScrollDetailsTo(int index) {
  if (index < 0 || !FDetailsModel->Source() || TV_Details->isHidden()) return;
  const QModelIndex row = FDetailsProxy->mapFromSource(FDetailsModel->index(index, 0));
  if (row.isValid()) TV_Details->scrollTo(row);
}

void TFormMain::TV_DetailsSelectionChanged() {
  if (FSyncingSelection) return;
  // The commands act on the list's selection: the table's goes there, row for row.
  FSyncingSelection = true;
  QItemSelection selection;
  for (const QModelIndex& row : TV_Details->selectionModel()->selectedRows()) {
    const int item = ItemOfDetailsRow(row.row());
    if (item >= 0) selection.select(LV_Files->model()->index(item, 0), LV_Files->model()->index(item, 0));
  }
  LV_Files->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  FSyncingSelection = false;
}

void TFormMain::TV_DetailsHeaderContextMenu(const QPoint& position) {
  FSortMenuColumn = TV_Details->header()->logicalIndexAt(position);
  ViewProcessingUpdate(!IsProcessing());
  PopupMenu_DetailsHeader->popup(TV_Details->header()->mapToGlobal(position));
  connect(PopupMenu_DetailsHeader, &QMenu::aboutToHide, this, [this] {
    // The action runs after the menu hides: it still needs the column, so it is forgotten later.
    QTimer::singleShot(0, this, [this] {
      FSortMenuColumn = -1;
      ViewProcessingUpdate(!IsProcessing());
    });
  }, Qt::SingleShotConnection);
}

void TFormMain::ActionSortListByColumnExecute() {
  if (IsProcessing() || !ActionViewDetails->isChecked()) return;
  // The column of the header's menu, sorted as it shows when it is already the view's column;
  // from the View menu, the column the view is sorted by.
  if (FSortMenuColumn >= 0 && FSortMenuColumn != FDetailsProxy->sortColumn())
    TV_Details->sortByColumn(FSortMenuColumn, Qt::AscendingOrder);
  if (FDetailsProxy->sortColumn() < 0) return;
  const int count = LV_Files->count();
  std::vector<int> order;
  order.reserve(count);
  for (int row = 0; row < count; ++row) order.push_back(ItemOfDetailsRow(row));
  // The list is taken apart and put together in the view's order; the table is detached
  // meanwhile and starts over once, instead of following each of the moves.
  std::vector<QListWidgetItem*> items(count);
  std::vector<bool> selected(count);
  for (int i = 0; i < count; ++i) {
    items[i] = LV_Files->item(i);
    selected[i] = items[i]->isSelected();
  }
  FDetailsModel->SetSource(nullptr);
  BeginListUpdate();
  for (int i = count - 1; i >= 0; --i) LV_Files->takeItem(i);
  for (const int i : order) LV_Files->addItem(items[i]);
  for (const int i : order) items[i]->setSelected(selected[i]);
  EndListUpdate();
  FDetailsModel->SetSource(LV_Files->model());
  ApplyViewOptions();  // the table's selection from the list's
}

void TFormMain::ScheduleThumbnails() {
  if (ActionViewThumbnails->isChecked() && !Timer_Thumbnails->isActive()) Timer_Thumbnails->start();
}

void TFormMain::RequestThumbnails() {
  if (!ActionViewThumbnails->isChecked() || LV_Files->isHidden() || LV_Files->count() == 0) return;
  // The pictures scrolled past are not made; those in sight come first (the newest request
  // goes first), then a page below and a page above.
  FThumbnails->DropQueued();
  const QRect view = LV_Files->viewport()->rect();
  const int first = std::max(0, LV_Files->indexAt(view.topLeft() + QPoint(1, 1)).row());
  int last = LV_Files->indexAt(QPoint(1, view.bottom() - 1)).row();
  if (last < 0) last = LV_Files->count() - 1;
  const int page = last - first + 1;
  for (int i = std::max(0, first - page); i < first; ++i) FThumbnails->Request(LV_Files->item(i)->data(PathRole).toByteArray(), true);
  for (int i = std::min(LV_Files->count() - 1, last + page); i > last; --i)
    FThumbnails->Request(LV_Files->item(i)->data(PathRole).toByteArray(), true);
  for (int i = last; i >= first; --i) FThumbnails->Request(LV_Files->item(i)->data(PathRole).toByteArray(), true);
}

void TFormMain::RequestHeaders(int first, int last) {
  // Headers are small and quick: the Details view asks for every row's, the last rows first.
  for (int i = first; i <= last; ++i)
    if (QListWidgetItem* item = LV_Files->item(i)) FThumbnails->Request(item->data(PathRole).toByteArray(), false);
}

void TFormMain::SetItemOutput(int index, QSize size, qint64 bytes) {
  QListWidgetItem* item = LV_Files->item(index);
  if (!item) return;
  const bool written = size.isValid() && bytes >= 0;
  if (!written && !item->data(TargetSizeRole).isValid()) return;
  item->setData(TargetSizeRole, written ? QVariant(size) : QVariant());
  item->setData(TargetBytesRole, written ? QVariant(bytes) : QVariant());
}

void TFormMain::OptionsChanged() {
  if (FDetailsModel && FDetailsModel->Source()) FDetailsModel->SetOptions(ControlOptions());
  SchedulePreview();
}

void TFormMain::SchedulePreview() {
  if (!Timer_Preview || !ActionViewPreview->isChecked()) return;
  ++FPreviewGeneration;    // a preview under way shows the options as they were: it is not shown
  Timer_Preview->start();  // again from now: a burst of changes makes one preview
}

void TFormMain::MakePreview() {
  if (!ActionViewPreview->isChecked()) return;
  if (IsProcessing()) return;  // made again when the run ends
  const int index = LV_Files->currentRow();
  const quint64 generation = ++FPreviewGeneration;
  if (index < 0 || index >= LV_Files->count()) {
    Panel_Preview->ShowNothing();
    emit PreviewShown();
    return;
  }
  // The options a run started now would take (ActionProcessImagesExecute).
  const TImageOptions options = ControlOptions();
  const std::string path = ItemPath(index);
  Panel_Preview->ShowBusy();
  QPointer<TFormMain> self(this);
  TResultInbox* inbox = FPreviewInbox.get();  // goes after the pool: alive while the task is
  FPreviewPool->Clear();  // a preview not started yet is of options gone by
  FPreviewPool->Post([self, inbox, generation, options, path, index] {
    const TImagePreview preview = MakeImagePreview(path, options, index);
    auto shown = std::make_shared<TPreviewShown>();
    shown->Index = index;
    shown->Error = QString::fromStdString(preview.ErrorMessage);
    shown->SourceSize = QSize(preview.SourceSize.X, preview.SourceSize.Y);
    shown->SourceBytes = preview.SourceBytes;
    shown->TargetSize = QSize(preview.TargetSize.X, preview.TargetSize.Y);
    shown->TargetFileName = QString::fromStdString(preview.TargetFileName);
    shown->OutputBytes = preview.Failed() ? -1 : static_cast<qint64>(preview.OutputBytes.size());
    shown->Before = ImageOfRaster(preview.Source);
    shown->After = ImageOfRaster(preview.Output);
    // The window may be gone when the call comes: the window's destructor waits for this
    // task, not for the call.
    inbox->Post([self, generation, shown] {
      if (!self || generation != self->FPreviewGeneration || !self->ActionViewPreview->isChecked()) return;
      self->Panel_Preview->Show(std::move(*shown));
      emit self->PreviewShown();
    });
  });
}

}  // namespace vantrel

namespace vantrel {

TImageOptions TFormMain::ControlOptions() const {
  TSettings options = FSettings;
  CopyControlsToSettings(options);
  return options;
}

}  // namespace vantrel
