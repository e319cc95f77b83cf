#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>
#include <climits>

#include "core/ImageOptions.h"

namespace vantrel {

class TThumbnailLoader;

// The image list in columns, for the Details view: the rows are the list's items in the list's
// order (the run's), the columns what is known of each file. The source pixel size and bytes
// come from the loader's headers, the output's pixel size from the plan of the current options
// until a run has processed the file, and from the run after that.
class TFileDetailsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn : int { dcName, dcFolder, dcSize, dcBytes, dcOutputSize, dcOutputBytes, dcCount };
  // A number (or text) to sort a column by: the shown texts of sizes do not sort as numbers.
  static constexpr int SortRole = Qt::UserRole + 100;

  TFileDetailsModel(TThumbnailLoader& loader, QObject* parent = nullptr);

  // The list's model (a QListWidget's), followed row by row; nullptr detaches (an unseen view
  // costs the list nothing).
  void SetSource(QAbstractItemModel* list);
  QAbstractItemModel* Source() const { return FList; }
  // The options the planned output sizes follow.
  void SetOptions(const TImageOptions& options);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The header's titles and accessible descriptions (translated).
  static QString ColumnTitle(int column);
  static QString ColumnDescription(int column);

 private:
  void HeaderArrived();
  void TellChangedRows();
  void RefreshFileColumns();

  TThumbnailLoader& FLoader;
  QPointer<QAbstractItemModel> FList;
  QList<QMetaObject::Connection> FLinks;
  TImageOptions FOptions;
  QTimer FRefresh;  // headers arrive in bursts: the columns are told once per burst
  QTimer FChanged;  // the list's changes of items, told together
  int FChangedFirst = INT_MAX;
  int FChangedLast = -1;
  QString FTitles[dcCount];  // in the language the window was built in
  QString FDescriptions[dcCount];
};

// "1 234 × 567 px", "2.4 MB": the texts of pixel sizes and byte counts, in the window's language.
QString PixelSizeText(int width, int height);
QString ByteCountText(qint64 bytes);

}  // namespace vantrel
