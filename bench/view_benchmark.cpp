// The View menu's cost in the real window, driven headless (offscreen): adding 10,000 files with
// thumbnails off and on, scrolling a 10,000-photo list with thumbnails on (the list's paint, frame
// by frame), and a run's files per second with the view options off and on. Not a Google
// Benchmark: each figure is a whole action on the wall clock, in turns (each side first every
// other turn) so that both meet the same machine load.
//
//   view_benchmark [--files N] [--run-files N] [--turns N] [--side S] FOLDER
//
// FOLDER is emptied and filled with a few distinct photos (S x S*3/4 JPEGs), each linked under
// many names: N paths in all, as many thumbnails to make as distinct files.
#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/JpegImage.h"
#include "core/ImageFormats.h"
#include "platform/Stream.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"
#include "ui/ThumbnailLoader.h"

namespace fs = std::filesystem;
using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

// A wait the measurement depends on: the benchmark ends when it times out, since its figures
// would mean nothing.
void Require(bool done, const char* what) {
  if (done) return;
  std::fprintf(stderr, "view_benchmark: timed out waiting for %s\n", what);
  std::exit(1);
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A photo-like picture: smooth light with grain, different for each seed.
TRasterImage Photo(int width, int height, unsigned seed) {
  TRasterImage image(width, height, TPixelLayout::Rgb8);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>(state >> 28) - 8;
      row[x * 3 + 0] = static_cast<uint8_t>(std::clamp(x * 255 / width + grain, 0, 255));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(y * 255 / height + grain, 0, 255));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(int(seed * 37 % 256) + grain, 0, 255));
    }
  }
  return image;
}

std::vector<std::string> MakeFiles(const fs::path& folder, int count, int distinct, int side) {
  fs::remove_all(folder);
  fs::create_directories(folder / "photos");
  std::vector<fs::path> photos;
  for (int i = 0; i < distinct; ++i) {
    TJpegImage jpeg;
    jpeg.SetImage(Photo(side, side * 3 / 4, i + 1));
    photos.push_back(folder / ("photo-" + std::to_string(i) + ".jpg"));
    TFileStream stream = TFileStream::Create(photos.back().string());
    jpeg.SaveToStream(stream);
    stream.Close();
  }
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.jpg", i);
    const fs::path path = folder / "photos" / name;
    fs::create_hard_link(photos[i % distinct], path);
    files.push_back(path.string());
  }
  return files;
}

TSettings ViewOptions(bool thumbnails, bool details, bool preview) {
  TSettings options;
  options.ShowThumbnails = thumbnails;
  options.ShowDetails = details;
  options.ShowPreview = preview;
  options.ShowFinishedMessage = false;
  return options;
}

// Adding the files as a drop does (one list update around them all), the window shown.
double AddFiles(const std::vector<std::string>& files, const TSettings& options) {
  TSettings settings = options;
  TFormMain form(settings);
  form.resize(800, 600);
  form.show();
  Require(QTest::qWaitForWindowExposed(&form), "the window");
  const auto began = Clock::now();
  form.BeginListUpdate();
  form.AddPaths(files);
  form.EndListUpdate();
  QCoreApplication::processEvents();  // the list's layout and first paint
  return Milliseconds(Clock::now() - began);
}

struct TScroll {
  double MaxFrame = 0;
  double P99Frame = 0;
  double MedianFrame = 0;
  int Frames = 0;
  int Thumbnails = 0;
};

// Scrolls the whole list three rows at a time, as a wheel does, and times each repaint of the
// list (made at once, not waiting for a timer); between frames the window takes what the pool
// has made, as it would between a user's wheel steps.
TScroll Scroll(const std::vector<std::string>& files) {
  TSettings settings = ViewOptions(true, false, false);
  TFormMain form(settings);
  form.resize(800, 600);
  form.show();
  Require(QTest::qWaitForWindowExposed(&form), "the window");
  form.BeginListUpdate();
  form.AddPaths(files);
  form.EndListUpdate();
  auto* list = form.findChild<QListWidget*>(QStringLiteral("LV_Files"));
  QScrollBar* bar = list->verticalScrollBar();
  std::vector<double> frames;
  for (int value = 0; value <= bar->maximum(); value += 3 * std::max(1, bar->singleStep())) {
    bar->setValue(value);
    const auto began = Clock::now();
    list->viewport()->repaint();
    frames.push_back(Milliseconds(Clock::now() - began));
    const auto until = Clock::now() + std::chrono::milliseconds(16);  // one frame at 60 Hz
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  TScroll result;
  result.Frames = static_cast<int>(frames.size());
  result.Thumbnails = static_cast<int>(form.Thumbnails().CachedPaths().size());
  std::sort(frames.begin(), frames.end());
  result.MaxFrame = frames.back();
  result.P99Frame = frames[frames.size() * 99 / 100];
  result.MedianFrame = frames[frames.size() / 2];
  return result;
}

// A run of all cores from "Process Images" to its end; gives files per second.
double Run(const std::vector<std::string>& files, const fs::path& out, const TSettings& options) {
  fs::remove_all(out);
  fs::create_directories(out);
  TSettings settings = options;
  settings.TargetWidth = 800;
  settings.TargetHeight = 600;
  settings.OutputFormat = ImageFormatJpeg;
  settings.JpegQuality = 9;
  settings.TargetPattern = (out / "%FILE%").string();
  settings.ProcessInParallel = true;
  TFormMain form(settings);
  form.resize(1000, 600);
  for (const std::string& file : files) form.AddFile(file);
  form.show();
  Require(QTest::qWaitForWindowExposed(&form), "the window");
  // The preview of the first file and the thumbnails in sight are under way when the run starts,
  // as when a user clicks "Process Images" right after choosing a file.
  form.findChild<QListWidget*>(QStringLiteral("LV_Files"))->setCurrentRow(0);
  QTest::qWait(300);
  QSignalSpy finished(&form, &TFormMain::RunFinished);
  const auto began = Clock::now();
  form.findChild<QAction*>(QStringLiteral("ActionProcessImages"))->trigger();
  if (finished.count() == 0 && !finished.wait(600000)) {
    std::fputs("run did not end\n", stderr);
    std::exit(1);
  }
  const double seconds = Milliseconds(Clock::now() - began) / 1000;
  Require(QTest::qWaitFor([&] { return !form.ProcessorAlive(); }, 60000), "the run's workers");
  return static_cast<double>(files.size()) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int count = 10000, runCount = 400, turns = 5, side = 2400;
  const char* folderArgument = nullptr;
  for (int i = 1; i < argc; ++i) {
    const auto number = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (std::strcmp(argv[i], "--files") == 0)
      count = number();
    else if (std::strcmp(argv[i], "--run-files") == 0)
      runCount = number();
    else if (std::strcmp(argv[i], "--turns") == 0)
      turns = number();
    else if (std::strcmp(argv[i], "--side") == 0)
      side = number();
    else
      folderArgument = argv[i];
  }
  if (!folderArgument || count <= 0 || runCount <= 0 || turns <= 0 || side < 64) {
    std::fputs("usage: view_benchmark [--files N] [--run-files N] [--turns N] [--side S] FOLDER\n", stderr);
    return 2;
  }
  SetMessageBoxHandler([](const TMessageRequest&) { return QMessageBox::YesToAll; });
  const fs::path folder(folderArgument);
  const std::vector<std::string> files = MakeFiles(folder / "list", count, 40, side);
  std::printf("%d files (%d distinct %dx%d JPEGs, hard links), %d turns\n", count, 40, side, side * 3 / 4, turns);

  std::vector<double> plain, thumbnails, details;
  for (int turn = 0; turn < turns; ++turn) {
    if (turn % 2 == 0) plain.push_back(AddFiles(files, ViewOptions(false, false, false)));
    thumbnails.push_back(AddFiles(files, ViewOptions(true, false, false)));
    details.push_back(AddFiles(files, ViewOptions(true, true, false)));
    if (turn % 2 == 1) plain.push_back(AddFiles(files, ViewOptions(false, false, false)));
  }
  std::printf("adding %d files: view options off %.0f ms, thumbnails on %.0f ms (%.2fx), thumbnails and details "
              "on %.0f ms (%.2fx) (medians)\n",
              count, Median(plain), Median(thumbnails), Median(thumbnails) / Median(plain), Median(details),
              Median(details) / Median(plain));

  const TScroll scroll = Scroll(files);
  std::printf("scrolling %d photos with thumbnails: %d frames, list paint median %.2f ms, 99th percentile %.2f ms, "
              "longest %.2f ms; %d thumbnails in the cache at the end\n",
              count, scroll.Frames, scroll.MedianFrame, scroll.P99Frame, scroll.MaxFrame, scroll.Thumbnails);

  const std::vector<std::string> runFiles = MakeFiles(folder / "run", runCount, 40, side);
  // Each view option alone and all three, against none, in turns of a changing order.
  struct TSide {
    const char* Name;
    TSettings Options;
    std::vector<double> FilesPerSecond;
  };
  std::vector<TSide> sides = {{"off", ViewOptions(false, false, false), {}},
                              {"thumbnails", ViewOptions(true, false, false), {}},
                              {"details", ViewOptions(false, true, false), {}},
                              {"preview", ViewOptions(false, false, true), {}},
                              {"all three", ViewOptions(true, true, true), {}}};
  for (int turn = 0; turn < turns; ++turn)
    for (size_t k = 0; k < sides.size(); ++k) {
      TSide& side = sides[(k + turn) % sides.size()];
      side.FilesPerSecond.push_back(Run(runFiles, folder / "out", side.Options));
    }
  const double off = Median(sides[0].FilesPerSecond);
  std::printf("a run of %d photos on all cores, files/s (medians):", runCount);
  for (const TSide& side : sides)
    std::printf(" %s %.1f (%.3fx);", side.Name, Median(side.FilesPerSecond), Median(side.FilesPerSecond) / off);
  std::printf("\n");
  SetMessageBoxHandler({});
  fs::remove_all(folder);
  return 0;
}
