// The window's run against vantrel-batch's on the same files, options and number of jobs: the
// real TFormMain, driven headless (offscreen) through its own "Process Images", and the real
// vantrel-batch program. Not a Google Benchmark: each run is a whole batch, timed on the wall
// clock, in turns (each side first every other turn) so that both meet the same machine load.
//
//   window_run_benchmark [--turns N] [--width W --height H --format F] [--only one|all] FOLDER
//
// FOLDER holds the source images (every file in it, name-sorted); the outputs go to
// FOLDER/../window-out and FOLDER/../batch-out, emptied before each run. One worker is the
// window with "Process several images at once" off against vantrel-batch --jobs 1; all cores is
// the option on against vantrel-batch's default jobs.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/ImageFormats.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"

namespace fs = std::filesystem;
using namespace vantrel;

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct TSetup {
  int Width = 800;
  int Height = 600;
  int32_t Format = ImageFormatJpeg;
  const char* FormatName = "jpg";
  std::vector<std::string> Files;
  fs::path WindowOut;
  fs::path BatchOut;
};

void Empty(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

// The window's run: from the click on "Process Images" to its end.
double WindowRun(const TSetup& setup, bool parallel, int& jobs) {
  Empty(setup.WindowOut);
  TSettings options;
  options.TargetWidth = setup.Width;
  options.TargetHeight = setup.Height;
  options.OutputFormat = setup.Format;
  options.JpegQuality = 9;
  options.TargetPattern = (setup.WindowOut / "%FILE%").string();
  options.ShowFinishedMessage = false;
  options.ProcessInParallel = parallel;
  TFormMain form(options);
  for (const std::string& file : setup.Files) form.AddFile(file);
  form.show();
  QSignalSpy finished(&form, &TFormMain::RunFinished);
  QAction* process = form.findChild<QAction*>(QStringLiteral("ActionProcessImages"));
  const auto began = std::chrono::steady_clock::now();
  process->trigger();
  while (finished.count() == 0) finished.wait(600000);
  const double seconds = Seconds(std::chrono::steady_clock::now() - began);
  jobs = form.RunJobs();
  if (!QTest::qWaitFor([&] { return !form.ProcessorAlive(); }, 60000))
    std::fprintf(stderr, "window: the workers did not end within a minute\n");
  if (form.RunCounts().Processed != static_cast<int>(setup.Files.size()))
    std::fprintf(stderr, "window: %d of %zu processed\n", form.RunCounts().Processed, setup.Files.size());
  return seconds;
}

// vantrel-batch over the same list (given through --files-from, as a long list needs), whole
// process included.
double BatchRun(const TSetup& setup, int jobs, const fs::path& list) {
  Empty(setup.BatchOut);
  std::string command = Quote(VANTREL_BIN_DIR "/vantrel-batch") + " --width " + std::to_string(setup.Width) +
                        " --height " + std::to_string(setup.Height) + " --format " + setup.FormatName +
                        " --quality 9 --overwrite --pattern " + Quote((setup.BatchOut / "%FILE%").string()) +
                        " --files-from " + Quote(list.string()) + " >/dev/null 2>&1 </dev/null";
  if (jobs > 0) command += " --jobs " + std::to_string(jobs);
  const auto began = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = Seconds(std::chrono::steady_clock::now() - began);
  if (status != 0) std::fprintf(stderr, "vantrel-batch failed (%d): %s\n", status, command.c_str());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  TSetup setup;
  int turns = 5;
  std::string only;  // "one" or "all": that side of the table only
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--turns" && i + 1 < argc)
      turns = std::atoi(argv[++i]);
    else if (argument == "--width" && i + 1 < argc)
      setup.Width = std::atoi(argv[++i]);
    else if (argument == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (argument == "--height" && i + 1 < argc)
      setup.Height = std::atoi(argv[++i]);
    else if (argument == "--format" && i + 1 < argc) {
      const std::string name = argv[++i];
      setup.FormatName = name == "png" ? "png" : "jpg";
      setup.Format = name == "png" ? ImageFormatPng : ImageFormatJpeg;
    } else
      folder = argument;
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: window_run_benchmark [--turns N] [--width W --height H --format jpg|png] [--only one|all] FOLDER\n");
    return 2;
  }
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) setup.Files.push_back(fs::absolute(entry.path()).string());
  std::sort(setup.Files.begin(), setup.Files.end());
  const fs::path parent = fs::absolute(folder).parent_path();
  setup.WindowOut = parent / "window-out";
  setup.BatchOut = parent / "batch-out";
  const fs::path list = parent / "files.txt";
  {
    std::FILE* out = std::fopen(list.c_str(), "w");
    for (const std::string& file : setup.Files) std::fprintf(out, "%s\n", file.c_str());
    std::fclose(out);
  }
  SetMessageBoxHandler([](const TMessageRequest&) { return QMessageBox::Ok; });

  std::printf("%zu files, %dx%d %s, %d turns, medians of the wall clock\n", setup.Files.size(), setup.Width,
              setup.Height, setup.FormatName, turns);
  std::printf("| jobs | window | vantrel-batch | window / batch | window files/s | batch files/s |\n");
  std::printf("|---|---|---|---|---|---|\n");
  double windowOne = 0;
  double windowAll = 0;
  for (const bool parallel : {false, true}) {
    if ((only == "one" && parallel) || (only == "all" && !parallel)) continue;
    std::vector<double> window, batch;
    int jobs = 1;
    if (parallel) WindowRun(setup, parallel, jobs);  // the batch's job count, for a turn it goes first
    for (int turn = 0; turn < turns; ++turn) {
      // Each side goes first every other turn: whichever runs second would otherwise pay for
      // what the first left behind (the output folder's freed files, a warmer or cooler host).
      if (turn % 2 == 0) window.push_back(WindowRun(setup, parallel, jobs));
      batch.push_back(BatchRun(setup, jobs, list));
      if (turn % 2 == 1) window.push_back(WindowRun(setup, parallel, jobs));
    }
    const double w = Median(window), b = Median(batch);
    (parallel ? windowAll : windowOne) = w;
    const double n = static_cast<double>(setup.Files.size());
    std::printf("| %d | %.3f s | %.3f s | %.2f | %.0f | %.0f |\n", jobs, w, b, w / b, n / w, n / b);
    std::fflush(stdout);
  }
  if (only.empty()) std::printf("window, all cores against one worker: %.2f times as fast\n", windowOne / windowAll);
  return 0;
}
