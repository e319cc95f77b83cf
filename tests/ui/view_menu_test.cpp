// The View menu through the real window: thumbnails in the list, the Details columns and their
// sorting, and the preview pane against what a run then writes.
#include <QAccessible>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "codecs/JpegImage.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/Thumbnail.h"
#include "ui/FileDetailsModel.h"
#include "ui/FileListDelegate.h"
#include "ui/PreviewPane.h"
#include "ui/ThumbnailLoader.h"

#include "UiTestSupport.h"

namespace vantrel::uitest {
namespace {

// A JPEG stored a quarter turn anticlockwise, with EXIF orientation 6 to turn it upright.
QString TurnedJpeg(const TScratchFolder& folder, const std::string& name, int width, int height) {
  const QString path = folder.Path(name);
  // Stored as width by height. Upright the two change places, so the 90 x 30 file of a later test
  // is listed as 30 × 90 px.
  TRasterImage image(width, height, TPixelLayout::Rgb8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + x * 3;
      // Red grows along the row and green down the column, so no two sides look alike. The index
      // stays below the size, so the values stay below 255: with a width of 90 the last is 89 *
      // 255 / 90 = 252.
      p[0] = uint8_t(x * 255 / width);
      p[1] = uint8_t(y * 255 / height);
      p[2] = 90;
    }
  TJpegImage jpeg;
  jpeg.SetImage(std::move(image));
  jpeg.EmbeddedMetadata.Exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                                0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};
  TFileStream stream = TFileStream::Create(path.toStdString());
  jpeg.SaveToStream(stream);
  // Closed before the path is handed out, so a reader finds the whole file.
  stream.Close();
  return path;
}

qint64 FileSize(const QString& path) {
  // A missing file gives -1, which an existing file of no bytes cannot give, so the two stay apart
  // in comparisons.
  return QFileInfo(path).exists() ? QFileInfo(path).size() : -1;
}

// Drives the real window with the View options. A test sets Options first, then calls MakeForm()
// and ShowForm(), because the window takes its starting state from them. Thumbnails, details and
// previews arrive later through the event loop, so tests wait for a condition and not for a fixed
// time.
class ViewMenuTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    UseSmallOutputs(false);
    Options.ProcessInParallel = false;
  }
  // The widgets are looked up at each call and not kept, because a test may destroy the form and
  // make another.
  QListWidget* List() const { return Find<QListWidget>("LV_Files"); }
  QTreeView* Details() const { return Find<QTreeView>("TV_Details"); }
  TPreviewPane* Pane() const { return Form->PreviewPane(); }
  QString Cell(int row, int column) const {
    // Reads the model that the view shows, so the row is the row on screen, which differs from the
    // list's index once the view is sorted.
    return Details()->model()->index(row, column).data().toString();
  }
  // Shows the window at a known size and lets it lay out.
  void ShowForm(QSize size = QSize(700, 460)) {
    Form->resize(size);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  }
  // Selects the item and waits for the preview made for the options as they are now.
  const TPreviewShown& PreviewOf(int index) {
    List()->setCurrentRow(index);
    WaitForPreview([&] { return Pane()->Shown().Index == index; });
    // This is the pane's own record, which the next preview changes. Callers that go on to run or
    // alter options take a copy.
    return Pane()->Shown();
  }
  // Waits until the pane shows the preview of the options and selection as they are now.
  void WaitForPreview(const std::function<bool()>& also) {
    auto* timer = Find<QTimer>("Timer_Preview");
    // A change of options first starts the timer, and until it fires the pane still holds the old
    // preview without being busy. Hence both checks, plus the caller's own condition, which rules
    // out a result from before the change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive() && !Pane()->Busy() && also(); }, 20000));
  }
  void SelectByData(const char* name, int value) {
    auto* box = Find<QComboBox>(name);
    // Chosen by the item's data, so the test depends neither on the order of the items nor on
    // their texts. A value that is not in the box gives index -1, which clears the choice.
    box->setCurrentIndex(box->findData(value));
  }

  TScratchFolder Folder;
};

TEST_F(ViewMenuTest, AllOffTheWindowIsThePlainListAndEachOptionIsKept) {
  MakeForm();
  ShowForm();
  EXPECT_TRUE(List()->isVisible());
  EXPECT_FALSE(Details()->isVisible());
  EXPECT_TRUE(Pane()->isHidden());
  EXPECT_EQ(List()->iconSize(), QSize(16, 16));
  // A null result means that the list draws with some other delegate; the thumbnail delegate is in
  // place only while thumbnails are on.
  EXPECT_EQ(dynamic_cast<TFileListDelegate*>(List()->itemDelegate()), nullptr);

  // The keys of the three commands, as a user presses them.
  Form->activateWindow();
  // Shortcuts reach a window only while it is active, so the keys below would be lost without this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_T, Qt::ControlModifier);
  QTest::keyClick(Form.get(), Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(Form.get(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_NE(dynamic_cast<TFileListDelegate*>(List()->itemDelegate()), nullptr);
  EXPECT_TRUE(Details()->isVisible());
  EXPECT_FALSE(List()->isVisible());
  EXPECT_TRUE(Pane()->isVisible());
  auto* splitter = Find<QSplitter>("Splitter_Preview");
  splitter->setSizes({250, 178});
  QCoreApplication::processEvents();
  // Read back and not assumed to be 178, since the splitter fits the requested sizes to the room
  // it has.
  const int paneWidth = splitter->sizes().at(1);
  TSettings stored;
  // Copied into fresh settings, so the values checked come from the window and not from the
  // Options it was made with.
  Form->CopyControlsToSettings(stored);
  EXPECT_TRUE(stored.ShowThumbnails);
  EXPECT_TRUE(stored.ShowDetails);
  EXPECT_TRUE(stored.ShowPreview);
  EXPECT_EQ(stored.PreviewWidth, paneWidth);

  // A window made from those settings starts as this one was left.
  Options = stored;
  Form.reset();
  MakeForm();
  ShowForm();
  EXPECT_TRUE(Details()->isVisible());
  EXPECT_TRUE(Pane()->isVisible());
  // The splitter takes its sizes during layout, which may not have ended when the window is first
  // exposed, so the width is waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Find<QSplitter>("Splitter_Preview")->sizes().at(1) == paneWidth; }, 5000))
      << Find<QSplitter>("Splitter_Preview")->sizes().at(1);
  Action("ActionViewDetails")->trigger();
  Action("ActionViewPreview")->trigger();
  EXPECT_TRUE(List()->isVisible());
  EXPECT_TRUE(Pane()->isHidden());
  TSettings off;
  Form->CopyControlsToSettings(off);
  EXPECT_FALSE(off.ShowDetails);
  EXPECT_FALSE(off.ShowPreview);
  EXPECT_EQ(off.PreviewWidth, paneWidth);  // remembered for the next time it is shown
}

TEST_F(ViewMenuTest, ThumbnailsAreMadeForTheItemsInSightAndNotForFarOnes) {
  Options.ShowThumbnails = true;
  QStringList files;
  // Numbers from 1000 to 1119 all have four digits, so the order by name is also the order by
  // number.
  for (int i = 0; i < 120; ++i) files << Folder.Image("in/" + std::to_string(1000 + i) + ".png", 40, 30);
  MakeForm();
  Form->AddPaths(files);
  ShowForm();
  TThumbnailLoader& loader = Form->Thumbnails();
  // The item keeps its path as bytes under this role, and the loader finds its pictures by the
  // same bytes.
  auto pathOf = [&](int row) { return List()->item(row)->data(Qt::UserRole + 1).toByteArray(); };
  auto rowsInSight = [&] {
    const QRect view = List()->viewport()->rect();
    const int first = List()->indexAt(view.topLeft() + QPoint(1, 1)).row();
    // indexAt() gives row -1 where there is no item. At the bottom this means that the list ends
    // inside the view, so its last row is taken.
    const int last = List()->indexAt(QPoint(1, view.bottom() - 1)).row();
    return std::pair{first, last < 0 ? List()->count() - 1 : last};
  };
  auto allInSight = [&] {
    const auto [first, last] = rowsInSight();
    for (int row = first; row <= last; ++row)
      if (!loader.HasPicture(pathOf(row))) return false;
    // The first row is -1 while no item lies at the top, and then nothing counts as loaded.
    return first >= 0;
  };
  // Idle() alone could also be true before anything was requested, so the pictures in sight must
  // be there as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader.Idle() && allInSight(); }, 20000));
  const auto [first, last] = rowsInSight();
  EXPECT_EQ(first, 0);
  EXPECT_LT(last, 20);
  // A page beyond the items in sight at most; nothing of the far end of the list.
  for (int row = 60; row < 120; ++row) EXPECT_FALSE(loader.HasPicture(pathOf(row))) << row;
  // With rows 0 to 6 in sight, that is 3 * 7 = 21 cached pictures at most.
  EXPECT_LE(loader.CachedPaths().size(), 3 * (last - first + 1));
  // The source is smaller than the 64 pixel side of a thumbnail and keeps its size; it is not
  // enlarged.
  EXPECT_EQ(loader.Picture(pathOf(0))->size(), QSize(40, 30));

  List()->scrollToBottom();
  // The last row must be in sight too, or the state from before the scrolling could satisfy the
  // wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader.Idle() && allInSight() && rowsInSight().second == 119; }, 20000));
  // The jump to the end passes over row 60 without bringing it into sight, so no picture is made
  // for it.
  EXPECT_FALSE(loader.HasPicture(pathOf(60)));
}

TEST_F(ViewMenuTest, TheStateIconIsDrawnOverTheThumbnail) {
  Options.ShowThumbnails = true;
  MakeForm();
  Form->AddPath(Folder.Image("in/photo.png", 64, 64));  // orange all over
  ShowForm();
  const QByteArray path = List()->item(0)->data(Qt::UserRole + 1).toByteArray();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Thumbnails().HasPicture(path); }, 20000));
  auto* delegate = dynamic_cast<TFileListDelegate*>(List()->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const QRect item = List()->visualItemRect(List()->item(0));
  // Counts the pixels whose three channel differences add up to less than 30, which allows for
  // smoothing. The orange and green used below differ by 153 + 38 + 28 = 219, so neither is
  // counted as the other.
  auto countNear = [&](const QImage& shot, const QRect& area, QColor colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor pixel = shot.pixelColor(x, y);
        if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                std::abs(pixel.blue() - colour.blue()) < 30)
          ++count;
      }
    return count;
  };
  const QRect state = delegate->StateIconCell(item);
  const QRect picture = delegate->PictureCell(item);
  ASSERT_TRUE(picture.contains(state));
  const QColor orange(200, 120, 40), green(0x2f, 0x9e, 0x44);
  QImage shot = List()->viewport()->grab().toImage();
  // The picture where the icon is not; the pending page (no green) over its corner.
  EXPECT_GT(countNear(shot, picture.adjusted(0, 0, -20, -20), orange), 40 * 40);
  // No green before the run means that the green found after it can only come from the new state
  // icon.
  EXPECT_EQ(countNear(shot, state, green), 0);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(States(), (std::vector<int>{itsProcessed}));
  // The view repaints some time after the run, so each try takes a new picture of it.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    shot = List()->viewport()->grab().toImage();
    return countNear(shot, state, green) > 60;  // the processed disc
  }, 5000));
  // In a cell of 64 x 64, taking 20 from the right and the bottom leaves 44 x 44 = 1936 pixels, of
  // which more than 1600 must still be orange.
  EXPECT_GT(countNear(shot, picture.adjusted(0, 0, -20, -20), orange), 40 * 40);
}

TEST_F(ViewMenuTest, ThumbnailsWaitWhileARunGoesAndTheCacheKeepsToItsBytes) {
  Options.ShowThumbnails = true;
  MakeForm();
  Form->AddPaths(QStringList{Folder.Image("in/a.png"), Folder.Image("in/b.png")});
  bool pausedDuringRun = false;
  // Each report overwrites the flag, so after the run it holds what the last reported file saw.
  QObject::connect(Form.get(), &TFormMain::FileReported, Form.get(),
                   [&](int) { pausedDuringRun = Form->Thumbnails().Paused(); });
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(pausedDuringRun);
  EXPECT_FALSE(Form->Thumbnails().Paused());

  // A cache of room for two 64 x 48 pictures holds two of five.
  TThumbnailLoader loader(nullptr, 2, 2 * 64 * 48 * 3);
  QList<QByteArray> paths;
  for (int i = 0; i < 5; ++i) {
    paths << Folder.Image("cache/" + std::to_string(i) + ".png", 128, 96).toUtf8();
    loader.Request(paths.back(), true);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader.Idle(); }, 20000));
  EXPECT_EQ(loader.CachedPaths().size(), 2);
  EXPECT_LE(loader.CachedBytes(), loader.CacheLimit());
  // All five headers are still known although only two pictures are held: dropping a picture does
  // not drop its header.
  for (const QByteArray& path : paths) {
    ASSERT_NE(loader.Header(path), nullptr);
    EXPECT_EQ(loader.Header(path)->StoredSize, (TPoint{128, 96}));
  }
  // Paused, a request waits.
  loader.Clear();
  // Paused before the request, so that no work on it can have begun when the checks below look.
  loader.SetPaused(true);
  loader.Request(paths[0], false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(loader.Idle());
  EXPECT_EQ(loader.Header(paths[0]), nullptr);
  loader.SetPaused(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return loader.Header(paths[0]) != nullptr; }, 20000));

  // The header comes while the picture waits: asked again, the picture is made once.
  TThumbnailLoader single(nullptr, 1);
  QSignalSpy ready(&single, &TThumbnailLoader::Ready);
  single.Request(paths[1], false);
  // The header was asked for before the pause and still arrives, while the picture asked for next
  // has to wait.
  single.SetPaused(true);
  single.Request(paths[1], true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return single.Header(paths[1]) != nullptr; }, 20000));
  // The same picture is asked for a second time while the first request waits. Were it made twice,
  // the count at the end would be three and not two.
  single.Request(paths[1], true);
  single.SetPaused(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return single.Idle(); }, 20000));
  EXPECT_TRUE(single.HasPicture(paths[1]));
  EXPECT_EQ(ready.count(), 2);  // the header, then the picture
}

TEST_F(ViewMenuTest, DetailsShowTheSizesAndSortingTheViewLeavesTheRunOrderUnlessAsked) {
  Options.ShowDetails = true;
  // The counter puts each file's place in the run into its output name, so the names show the
  // order in which the run took them.
  Options.TargetPattern = "out/%COUNTER%-%FILE%";
  const QStringList files{Folder.Image("in/a.png", 40, 30), Folder.Image("in/b.png", 120, 60),
                          Folder.Image("in/c.png", 80, 80), TurnedJpeg(Folder, "in/d.jpg", 90, 30)};
  MakeForm();
  Form->AddPaths(files);
  ShowForm(QSize(900, 460));
  QAbstractItemModel* model = Details()->model();
  ASSERT_EQ(model->rowCount(), 4);
  // The dimensions are read after the rows appear, so the cells are empty at first.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (int row = 0; row < 4; ++row)
      if (Cell(row, TFileDetailsModel::dcSize).isEmpty()) return false;
    return true;
  }, 20000));
  const char* pixels[] = {"40 × 30 px", "120 × 60 px", "80 × 80 px", "30 × 90 px"};  // d.jpg upright
  // The outputs fit inside 20 x 20. For 40 x 30 the width decides: 30 * 20 / 40 = 15. For the
  // upright 30 x 90 the height decides: 30 * 20 / 90 = 6.67, rounded to 7.
  const char* planned[] = {"20 × 15 px", "20 × 10 px", "20 × 20 px", "7 × 20 px"};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcName), QFileInfo(files[row]).fileName());
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcFolder), Folder.Path("in"));
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcSize), QString::fromUtf8(pixels[row]));
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcBytes), ByteCountText(FileSize(files[row])));
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcOutputSize), QString::fromUtf8(planned[row]));
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcOutputBytes), "");
  }
  // The plan follows the options.
  Find<QSpinBox>("SpinEdit_Width")->setValue(10);
  // In a box 10 wide, 40 x 30 becomes 10 x 7.5, and the height rounds to 8.
  EXPECT_EQ(Cell(0, TFileDetailsModel::dcOutputSize), "10 × 8 px");
  Find<QSpinBox>("SpinEdit_Width")->setValue(20);

  // A click on "Dimensions" sorts the view, smallest first; the list stays as it was.
  QHeaderView* header = Details()->header();
  EXPECT_EQ(header->model()->headerData(TFileDetailsModel::dcSize, Qt::Horizontal).toString(), "Dimensions");
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(TFileDetailsModel::dcSize) + 10, header->height() / 2));
  ASSERT_EQ(header->sortIndicatorSection(), TFileDetailsModel::dcSize);
  QStringList shown;
  for (int row = 0; row < 4; ++row) shown << Cell(row, TFileDetailsModel::dcName);
  // The order is by pixel count: a has 1200, d 2700, c 6400 and b 7200. The expected list follows
  // the direction that the header reports.
  const QStringList sorted = header->sortIndicatorOrder() == Qt::AscendingOrder
                                 ? QStringList{"a.png", "d.jpg", "c.png", "b.png"}
                                 : QStringList{"b.png", "c.png", "d.jpg", "a.png"};
  EXPECT_EQ(shown, sorted);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(QString::fromStdString(Form->ItemPath(i)), files[i]);
  ASSERT_TRUE(RunToEnd());
  // The numbers follow the list, a to d, although the table is sorted: d.jpg is fourth here but
  // not fourth on screen.
  for (const char* name : {"1-a.png", "2-b.png", "3-c.png", "4-d.jpg"})
    EXPECT_TRUE(QFileInfo::exists(Folder.Path(std::string("in/out/") + name))) << name;
  // Processed: the run's output sizes and bytes, row by row of the sorted view.
  for (int row = 0; row < 4; ++row) {
    // Leads from the row on screen back to the list's item. The item's index plus one is its
    // counter in the output name.
    const int item = Form->ItemOfDetailsRow(row);
    const QString output = Folder.Path("in/out/" + std::to_string(item + 1) + "-" +
                                       QFileInfo(files[item]).fileName().toStdString());
    const TPoint written = ReadThumbnailHeader(output.toStdString()).StoredSize;
    const QSize size(written.X, written.Y);
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcOutputSize), PixelSizeText(size.width(), size.height()));
    EXPECT_EQ(Cell(row, TFileDetailsModel::dcOutputBytes), ByteCountText(FileSize(output)));
  }

  // Asked for, the list takes the view's order, and the run follows it.
  std::filesystem::remove_all(Folder.Path("in/out").toStdString());
  ASSERT_TRUE(Action("ActionSortListByColumn")->isEnabled());
  Action("ActionSortListByColumn")->trigger();
  QStringList listed;
  for (int i = 0; i < 4; ++i) listed << QFileInfo(QString::fromStdString(Form->ItemPath(i))).fileName();
  EXPECT_EQ(listed, sorted);
  ASSERT_TRUE(RunToEnd());
  // The old outputs were removed first, so these files come from the second run. In ascending
  // order d.jpg is now 2-d.jpg, where the first run wrote 4-d.jpg.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(QFileInfo::exists(Folder.Path("in/out/" + std::to_string(i + 1) + "-" + sorted[i].toStdString())))
        << sorted[i].toStdString();
}

TEST_F(ViewMenuTest, DetailsSelectionIsTheListsAndTheColumnsAreNamed) {
  Options.ShowDetails = true;
  MakeForm();
  Form->AddPaths(QStringList{Folder.Image("in/a.png"), Folder.Image("in/b.png"), Folder.Image("in/c.png")});
  ShowForm();
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Details());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->text(QAccessible::Name), "Images to process, with details");
  EXPECT_FALSE(table->text(QAccessible::Description).isEmpty());
  // Runs up to dcCount, so a column added to the model must also bring a title and an accessible
  // description.
  for (int column = 0; column < TFileDetailsModel::dcCount; ++column) {
    EXPECT_FALSE(Details()->model()->headerData(column, Qt::Horizontal).toString().isEmpty()) << column;
    EXPECT_FALSE(Details()->model()->headerData(column, Qt::Horizontal, Qt::AccessibleDescriptionRole)
                     .toString()
                     .isEmpty())
        << column;
  }
  // Selecting a row in the table selects its item; Remove removes that one.
  Details()->selectionModel()->select(Details()->model()->index(1, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_TRUE(List()->item(1)->isSelected());
  EXPECT_FALSE(List()->item(0)->isSelected());
  Action("ActionRemoveSelected")->trigger();
  EXPECT_EQ(ListTexts(), (QStringList{Folder.Path("in/a.png"), Folder.Path("in/c.png")}));
  // The table loses its row together with the list, so what was row 2 is row 1 in the steps below.
  EXPECT_EQ(Details()->model()->rowCount(), 2);

  // The table's current row is the one the preview shows.
  Action("ActionViewPreview")->trigger();
  Details()->setCurrentIndex(Details()->model()->index(0, 0));
  // Waits for item 0 first, so that the move to row 1 below is a real change of the current row.
  WaitForPreview([&] { return Pane()->Shown().Index == 0; });
  Details()->setCurrentIndex(Details()->model()->index(1, 0));
  WaitForPreview([&] { return Pane()->Shown().Index == 1; });
  // Row 1 is c.png since b.png was removed, which shows that the preview takes the item as the
  // list stands now.
  EXPECT_EQ(QFileInfo(Pane()->Shown().TargetFileName).fileName(), "c.png");
}

TEST_F(ViewMenuTest, PreviewIsWhatTheRunWritesAndFollowsTheOptions) {
  Options.ShowPreview = true;
  struct TCase {
    const char* Name;
    int Fit;
    int Format;
    int Width, Height;
  };
  // Each case is tried with both files, so eight previews are each compared with a run of their
  // own.
  const TCase cases[] = {
      {"inside, own format", ifInside, ImageFormatNone, 20, 20},
      {"outside and crop into JPEG", ifOutsideCrop, ImageFormatJpeg, 30, 12},
      {"inside and pad into WebP", ifInsidePad, ImageFormatWebP, 24, 24},
      {"stretch into GIF", ifStretch, ImageFormatGif, 17, 9},
  };
  const QStringList files{Folder.Image("in/a.png", 40, 30), TurnedJpeg(Folder, "in/turned.jpg", 60, 20)};
  MakeForm();
  Form->AddPaths(files);
  ShowForm(QSize(900, 460));
  for (const TCase& c : cases) {
    for (int index = 0; index < files.size(); ++index) {
      SCOPED_TRACE(std::string(c.Name) + " " + files[index].toStdString());
      // All four controls are set every time, because the window keeps the values of the case
      // before.
      SelectByData("ComboBox_Fit", c.Fit);
      SelectByData("ComboBox_Format", c.Format);
      Find<QSpinBox>("SpinEdit_Width")->setValue(c.Width);
      Find<QSpinBox>("SpinEdit_Height")->setValue(c.Height);
      const TPreviewShown shown = PreviewOf(index);
      ASSERT_TRUE(shown.Error.isEmpty()) << shown.Error.toStdString();
      ASSERT_EQ(shown.Index, index);
      // Outputs of the round before would otherwise still be there, and a file found below might
      // not come from this run.
      std::filesystem::remove_all(Folder.Path("in/out").toStdString());
      ASSERT_TRUE(RunToEnd());
      ASSERT_EQ(States(), (std::vector<int>{itsProcessed, itsProcessed}));
      EXPECT_TRUE(QFileInfo::exists(shown.TargetFileName)) << shown.TargetFileName.toStdString();
      const TPoint written = ReadThumbnailHeader(shown.TargetFileName.toStdString()).StoredSize;
      EXPECT_EQ(QSize(written.X, written.Y), shown.TargetSize);
      // The preview's byte count must equal the written file's, so it has to be a real encoding
      // and not an estimate. A missing file gives -1 and fails.
      EXPECT_EQ(FileSize(shown.TargetFileName), shown.OutputBytes);
      EXPECT_EQ(shown.After.size(), shown.TargetSize);
      // The upright source: the turned JPEG is taller than wide.
      EXPECT_EQ(shown.SourceSize, index == 0 ? QSize(40, 30) : QSize(20, 60));
      EXPECT_EQ(Find<QLabel>("Label_PreviewAfter")->text(),
                "After: " + PixelSizeText(shown.TargetSize.width(), shown.TargetSize.height()) + ", " +
                    ByteCountText(shown.OutputBytes));
      EXPECT_EQ(Find<QLabel>("Label_PreviewName")->text(), "Output: " + QFileInfo(shown.TargetFileName).fileName());
      // The label shows only the file name; the whole path is in the accessible description.
      EXPECT_TRUE(Pane()->accessibleDescription().contains(shown.TargetFileName));
    }
  }

  // An option changed: a new preview, shortly after, with the new size.
  QSignalSpy again(Form.get(), &TFormMain::PreviewShown);
  Find<QSpinBox>("SpinEdit_Width")->setValue(8);
  // Checked straight after the change: the new preview is put off by the timer and not made at
  // once.
  EXPECT_TRUE(Find<QTimer>("Timer_Preview")->isActive());
  WaitForPreview([&] { return again.count() > 0; });
  // The last case left the fit on stretch, so the output takes the asked width exactly.
  EXPECT_EQ(Pane()->Shown().TargetSize.width(), 8);
}

TEST_F(ViewMenuTest, PreviewZoomsSplitsAndPansAsAsked) {
  Options.ShowPreview = true;
  // The output is made ten times as wide and high as its source and higher than the window, so the
  // fitted view and the one at 100 % cannot look the same.
  Options.TargetWidth = 900;
  Options.TargetHeight = 600;
  Options.ResizeFit = ifStretch;
  MakeForm();
  Form->AddPath(Folder.Image("in/a.png", 90, 60));
  ShowForm(QSize(900, 460));
  const TPreviewShown shown = PreviewOf(0);
  ASSERT_EQ(shown.TargetSize, QSize(900, 600));
  auto* view = Find<TPreviewView>("View_Preview");
  ASSERT_TRUE(view->isVisible());
  EXPECT_FALSE(view->ActualPixels());
  // When fitted, the whole output lies inside the view.
  EXPECT_TRUE(view->rect().contains(view->Placed(shown.After.size(), view->rect())));

  // 100 %: the output at its pixels, larger than the view, and dragged to show its corner.
  QTest::mouseClick(Find<QToolButton>("ToolButton_Preview100"), Qt::LeftButton);
  ASSERT_TRUE(view->ActualPixels());
  EXPECT_EQ(view->Placed(shown.After.size(), view->rect()).size(), QSize(900, 600));
  const QPoint centre = view->rect().center();
  QTest::mousePress(view, Qt::LeftButton, {}, centre + QPoint(40, 0));
  // Built by hand to name the left button as held during the move. The global position is only the
  // view's centre, so the pan expected below comes from the local position.
  QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(140, 100)), view->mapToGlobal(QPointF(centre)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, {}, centre + QPoint(140, 100));
  // The drag goes from centre + (40, 0) to centre + (140, 100), a difference of (100, 100).
  EXPECT_EQ(view->Pan(), QPoint(100, 100));
  const QRect panned = view->Placed(shown.After.size(), view->rect());
  // With two opposite corners of the view inside the placed picture, the whole view is covered.
  EXPECT_TRUE(panned.contains(view->rect().topLeft()) && panned.contains(view->rect().bottomRight()))
      << "the drag must not uncover a side";

  // The split line by the keys; side by side by its button, and kept.
  const double divider = view->Divider();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Right);
  // One press of the key moves the line by 0.05; the tolerance only allows for rounding in the
  // sum.
  EXPECT_NEAR(view->Divider(), divider + 0.05, 1e-9);
  QTest::mouseClick(Find<QToolButton>("ToolButton_PreviewSideBySide"), Qt::LeftButton);
  EXPECT_EQ(view->Layout(), TPreviewView::plSideBySide);
  TSettings stored;
  Form->CopyControlsToSettings(stored);
  EXPECT_EQ(stored.PreviewLayout, TPreviewView::plSideBySide);
  QTest::mouseClick(Find<QToolButton>("ToolButton_PreviewFit"), Qt::LeftButton);
  EXPECT_FALSE(view->ActualPixels());
  // Going back to the fitted view also drops the pan, so the picture is centred again.
  EXPECT_EQ(view->Pan(), QPoint());
}

TEST_F(ViewMenuTest, PreviewOfAFileThatWouldFailShowsTheError) {
  Options.ShowPreview = true;
  MakeForm();
  Form->AddPaths(QStringList{Folder.Text("in/notes.png", "not a picture")});
  ShowForm();
  const TPreviewShown shown = PreviewOf(0);
  ASSERT_FALSE(shown.Error.isEmpty());
  auto* message = Find<QLabel>("Label_PreviewMessage");
  EXPECT_TRUE(message->isVisible());
  EXPECT_TRUE(message->text().contains(shown.Error));
  EXPECT_FALSE(Find<TPreviewView>("View_Preview")->isVisible());
  // The run with a failing file asks a question, and this answer is given to it so that the run
  // can end.
  Boxes.Answers = {QMessageBox::Yes};
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsFailed}));
  // The list's hint contains the text that the preview had shown before the run, so both report
  // the same error.
  EXPECT_TRUE(List()->item(0)->toolTip().contains(shown.Error));
}

}  // namespace
}  // namespace vantrel::uitest
