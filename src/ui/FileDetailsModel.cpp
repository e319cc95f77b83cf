/*
 * Presents a list model of image files as a table of six columns, with no row data of its own:
 * each cell is worked out in data() from the list item in the same row, the loader's header for
 * its path and the current options. The list's row signals are passed on as the table's own, so
 * both have the same rows at the same moment. Item changes and arriving headers are gathered by
 * two single-shot timers, which then report a whole block of cells in one dataChanged. Views get
 * display text under the display role and raw numbers or lower-case text under SortRole.
 */
#include "ui/FileDetailsModel.h"

#include <QFileInfo>
#include <QIcon>
#include <QSize>
#include <algorithm>
#include <climits>
#include <string>

#include "core/ImagePreview.h"
#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "ui/FileListRoles.h"
#include "ui/FormMainTexts.h"
#include "ui/LocalPaths.h"
#include "ui/ThumbnailLoader.h"

namespace vantrel {

const TResourceString sPixelSize{"fmain.spixelsize", "%s × %s px"};
const TResourceString sByteCount{"fmain.sbytecount", "%s bytes"};
const TResourceString sKilobytes{"fmain.skilobytes", "%s KB"};
const TResourceString sMegabytes{"fmain.smegabytes", "%s MB"};
const TResourceString sDecimalSeparator{"fmain.sdecimalseparator", "."};

namespace {

// Both arguments are always handed over, so a text with one %s relies on Format ignoring the
// second. The temporary strings live until the end of the full expression, which keeps the c_str()
// pointers valid during the call.
QString Formatted(const TResourceString& text, const QString& first, const QString& second = QString()) {
  return QString::fromStdString(Format(text.c_str(), first.toStdString().c_str(), second.toStdString().c_str()));
}

// One decimal, with the separator of the window's language.
QString Decimal(double value) {
  // QString::number writes a point whatever the locale, so this replace is what brings in the
  // translated separator: 1.5 becomes "1,5" where that is a comma.
  return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QString::fromStdString(sDecimalSeparator.Text()));
}

}  // namespace

// The digits are not grouped: 1234 and 567 give "1234 × 567 px" with the default text.
QString PixelSizeText(int width, int height) {
  return Formatted(sPixelSize, QString::number(width), QString::number(height));
}

// Units step at powers of 1024, and the unit is chosen before rounding. With the default texts
// 1023 gives "1023 bytes", 1536 gives "1.5 KB", and 1048575, one byte short of a megabyte, gives
// "1024.0 KB".
QString ByteCountText(qint64 bytes) {
  if (bytes < 1024) return Formatted(sByteCount, QString::number(bytes));
  if (bytes < 1024 * 1024) return Formatted(sKilobytes, Decimal(bytes / 1024.0));
  return Formatted(sMegabytes, Decimal(bytes / (1024.0 * 1024.0)));
}

TFileDetailsModel::TFileDetailsModel(TThumbnailLoader& loader, QObject* parent)
    : QAbstractTableModel(parent), FLoader(loader) {
  for (int column = 0; column < dcCount; ++column) {
    FTitles[column] = ColumnTitle(column);
    FDescriptions[column] = ColumnDescription(column);
  }
  // A zero interval fires when control returns to the event loop, so all item changes made in one
  // go end in a single report.
  FChanged.setSingleShot(true);
  FChanged.setInterval(0);
  connect(&FChanged, &QTimer::timeout, this, &TFileDetailsModel::TellChangedRows);
  // HeaderArrived doesn't restart a running timer, so a steady stream of headers still refreshes
  // the table about every 100 ms instead of putting it off until the stream ends.
  FRefresh.setSingleShot(true);
  FRefresh.setInterval(100);
  connect(&FRefresh, &QTimer::timeout, this, &TFileDetailsModel::RefreshFileColumns);
  connect(&FLoader, &TThumbnailLoader::Ready, this, &TFileDetailsModel::HeaderArrived);
}

// Swaps the followed list inside one model reset. The old links are cut and the pending range of
// changed rows is emptied first, since those row numbers belong to the old list. Passing the
// current list again does nothing.
void TFileDetailsModel::SetSource(QAbstractItemModel* list) {
  if (list == FList) return;
  beginResetModel();
  for (const QMetaObject::Connection& link : FLinks) disconnect(link);
  FLinks.clear();
  FChanged.stop();
  FChangedFirst = INT_MAX;
  FChangedLast = -1;
  FList = list;
  if (list) {
    // Row for row, as the list changes: every change of the list is one of the table.
    FLinks << connect(list, &QAbstractItemModel::rowsAboutToBeInserted, this,
                      [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    // rowCount() reads the list directly, so each begin call must run while the list still has its
    // old rows and the matching end call once it has the new ones. The paired signals give that
    // timing.
    FLinks << connect(list, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    FLinks << connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                      [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    FLinks << connect(list, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    FLinks << connect(list, &QAbstractItemModel::rowsAboutToBeMoved, this,
                      [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                        beginMoveRows({}, first, last, {}, to);
                      });
    FLinks << connect(list, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    // A sort of the list itself, or a reset: the table starts over.
    FLinks << connect(list, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    // As a reset, a sort of the list drops the views' selection and persistent indexes instead of
    // carrying them to the new rows.
    FLinks << connect(list, &QAbstractItemModel::layoutChanged, this, [this] { endResetModel(); });
    FLinks << connect(list, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    FLinks << connect(list, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // An item's change comes as several (its state, icon, tooltip, output, each on its own):
    // the table tells the rows changed once, when the list's update is done.
    FLinks << connect(list, &QAbstractItemModel::dataChanged, this,
                      [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                        // Separate changes are merged into one span: rows 3 and 40 are reported as
                        // 3 to 40, with the untouched rows between them repainted too. INT_MAX and
                        // -1 stand for an empty span, so the first change sets both ends.
                        FChangedFirst = std::min(FChangedFirst, topLeft.row());
                        FChangedLast = std::max(FChangedLast, bottomRight.row());
                        if (!FChanged.isActive()) FChanged.start();
                      });
    FLinks << connect(list, &QObject::destroyed, this, [this] { SetSource(nullptr); });
  }
  endResetModel();
}

void TFileDetailsModel::SetOptions(const TImageOptions& options) {
  if (options == FOptions) return;
  FOptions = options;
  // An empty table is left out because rowCount() - 1 would be -1, which names no cell.
  if (rowCount() > 0) emit dataChanged(index(0, dcOutputSize), index(rowCount() - 1, dcOutputSize));
}

// A flat table: a valid parent is a cell, and cells have no children.
int TFileDetailsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !FList ? 0 : FList->rowCount();
}

int TFileDetailsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : dcCount;
}

QVariant TFileDetailsModel::data(const QModelIndex& index, int role) const {
  if (!FList || !index.isValid() || index.row() >= FList->rowCount()) return {};
  const QModelIndex item = FList->index(index.row(), 0);
  const int column = index.column();
  // The state goes with the name: its icon, its words and the error in the tooltip.
  if (column == dcName &&
      (role == Qt::DecorationRole || role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole))
    return item.data(role);
  // The name's cell draws the thumbnail (FileListDelegate) by the item's path.
  if (column == dcName && role == PathRole) return item.data(PathRole);
  if (role == Qt::ToolTipRole && column == dcFolder) return item.data(Qt::DisplayRole);
  // Relies on the order of TColumn: everything from dcSize on is a number and is aligned right.
  if (role == Qt::TextAlignmentRole && column >= dcSize)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  if (role != Qt::DisplayRole && role != SortRole && role != Qt::AccessibleTextRole) return {};

  // Headers are looked up by the path's bytes, not by the shown text.
  const QByteArray path = item.data(PathRole).toByteArray();
  const bool sorting = role == SortRole;
  switch (column) {
    case dcName:
    case dcFolder: {
      // Name and folder are cut from the item's text: "/pics/A.JPG" gives "A.JPG" and "/pics".
      // Their sort keys are lower case, so letter case doesn't affect the order.
      const QFileInfo file(item.data(Qt::DisplayRole).toString());
      const QString text = column == dcName ? file.fileName() : file.path();
      return sorting ? QVariant(text.toLower()) : QVariant(text);
    }
    case dcSize:
    case dcBytes: {
      const TThumbnailHeader* header = FLoader.Header(path);
      // A file whose header is not there yet, or could not be read, shows an empty cell. Its sort
      // key of -1 is below that of any real size, which keeps such files together at one end.
      if (!header || !header->ErrorMessage.empty()) return sorting ? QVariant(qint64{-1}) : QVariant();
      if (column == dcBytes)
        return sorting ? QVariant(qint64{header->FileBytes}) : QVariant(ByteCountText(header->FileBytes));
      const TPoint size = FOptions.AutoOrient ? header->UprightSize() : header->StoredSize;
      // Sizes sort by pixel count. The widening comes before the multiplication because 50000 ×
      // 50000 is 2,500,000,000, more than a 32-bit int holds.
      return sorting ? QVariant(qint64{size.X} * size.Y) : QVariant(PixelSizeText(size.X, size.Y));
    }
    case dcOutputSize: {
      // The size stored by a run wins. Without one toSize() gives an invalid QSize, and the plan
      // is worked out from the header; if that fails too, or plans a side of zero or less, the
      // cell stays empty and sorts as -1.
      QSize size = item.data(TargetSizeRole).toSize();
      if (!size.isValid()) {
        const TThumbnailHeader* header = FLoader.Header(path);
        if (header && header->ErrorMessage.empty()) {
          const TPoint planned =
              PlannedOutputSize(FOptions.AutoOrient ? header->UprightSize() : header->StoredSize, FOptions);
          if (planned.X > 0 && planned.Y > 0) size = QSize(planned.X, planned.Y);
        }
      }
      if (!size.isValid()) return sorting ? QVariant(qint64{-1}) : QVariant();
      return sorting ? QVariant(qint64{size.width()} * size.height())
                     : QVariant(PixelSizeText(size.width(), size.height()));
    }
    case dcOutputBytes: {
      const QVariant bytes = item.data(TargetBytesRole);
      // Tests whether the value is present, not whether it is zero: a stored 0 is shown as a byte
      // count.
      if (!bytes.isValid()) return sorting ? QVariant(qint64{-1}) : QVariant();
      return sorting ? QVariant(bytes.toLongLong()) : QVariant(ByteCountText(bytes.toLongLong()));
    }
    default:
      return {};
  }
}

// The identifiers stand in the order of TColumn. A column added there without an entry here would
// leave a null pointer at the end of the array. A number out of range gives an empty string.
QString TFileDetailsModel::ColumnTitle(int column) {
  static const char* const identifiers[dcCount] = {
      "TFORMMAIN.DETAILS.NAME",       "TFORMMAIN.DETAILS.FOLDER",     "TFORMMAIN.DETAILS.SIZE",
      "TFORMMAIN.DETAILS.BYTES",      "TFORMMAIN.DETAILS.OUTPUTSIZE", "TFORMMAIN.DETAILS.OUTPUTBYTES"};
  return column >= 0 && column < dcCount ? FormMainText(identifiers[column]) : QString();
}

QString TFileDetailsModel::ColumnDescription(int column) {
  static const char* const identifiers[dcCount] = {
      "TFORMMAIN.DETAILS.NAME.DESCRIPTION",       "TFORMMAIN.DETAILS.FOLDER.DESCRIPTION",
      "TFORMMAIN.DETAILS.SIZE.DESCRIPTION",       "TFORMMAIN.DETAILS.BYTES.DESCRIPTION",
      "TFORMMAIN.DETAILS.OUTPUTSIZE.DESCRIPTION", "TFORMMAIN.DETAILS.OUTPUTBYTES.DESCRIPTION"};
  return column >= 0 && column < dcCount ? FormMainText(identifiers[column]) : QString();
}

// Answers from the texts stored by the constructor, so painting a header looks up no translation.
// Row headers are left to the base class, which numbers them.
QVariant TFileDetailsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
  if (section < 0 || section >= dcCount) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return FTitles[section];
  if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) return FDescriptions[section];
  return {};
}

// The span is emptied before the signal goes out, so a change made in answer to it starts a new
// span. Rows may have gone since the change was noted, hence the clamp: 3 to 9 in a list now five
// rows long becomes 3 to 4, and an empty list reports nothing.
void TFileDetailsModel::TellChangedRows() {
  const int first = FChangedFirst, last = std::min(FChangedLast, rowCount() - 1);
  FChangedFirst = INT_MAX;
  FChangedLast = -1;
  if (first <= last) emit dataChanged(index(first, 0), index(last, dcCount - 1));
}

void TFileDetailsModel::HeaderArrived() {
  if (FList && !FRefresh.isActive()) FRefresh.start();
}

// The span from dcSize to dcOutputSize takes in all the columns that read a header, the planned
// output size among them. It covers every row, as HeaderArrived doesn't note which file the header
// was for.
void TFileDetailsModel::RefreshFileColumns() {
  if (rowCount() > 0) emit dataChanged(index(0, dcSize), index(rowCount() - 1, dcOutputSize));
}

}  // namespace vantrel
