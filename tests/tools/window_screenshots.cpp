// Pictures of the main window for the documentation: after a run with processed, skipped and
// failed files, and the summary box of that run; the empty window, its colour list and the
// About window under a light and a dark palette; the output format list open; the Options
// menu with its Resampling filter submenu. Run under a
// real X server:
//   xvfb-run -a build/tests/vantrel_window_screenshots docs/screenshots
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "settings/Settings.h"
#include "support/DarkPalette.h"
#include "ui/ColorBox.h"
#include "ui/FormAbout.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"
#include "ui/QtMainThreadDispatcher.h"

using namespace vantrel;
using vantrel::testing::DarkPalette;

namespace {

QImage Grab(QWidget& widget) {
  QCoreApplication::processEvents();
  return widget.grab().toImage();
}

// The empty window with its drop hint, its colour list open, and the About window, in the
// palette given; the files are named <name>-<suffix>.png.
bool ShootPalette(const QString& output, const QString& suffix) {
  TSettings options;
  TFormMain form(options);
  form.show();
  TFormAbout about(&form);
  about.show();
  auto* colours = form.findChild<TColorBox*>(QStringLiteral("ColorBox_Background"));
  colours->showPopup();
  const bool saved = Grab(form).save(output + QStringLiteral("/main-window-") + suffix + QStringLiteral(".png")) &&
                     Grab(*colours->view()->window())
                         .save(output + QStringLiteral("/colour-list-") + suffix + QStringLiteral(".png")) &&
                     Grab(about).save(output + QStringLiteral("/about-") + suffix + QStringLiteral(".png"));
  colours->hidePopup();
  return saved;
}

// A wide window: the pattern field shows a typed absolute pattern whole, and the list's long
// paths are elided in the middle alike.
bool ShootWideWindow(const QString& output, const QStringList& files) {
  TSettings options;
  options.TargetPattern = "/home/photographer/Pictures/Web gallery/2027/%PARENT%/%FILE%_%WIDTH%";
  TFormMain form(options);
  form.AddPaths(files);
  form.show();
  form.resize(1100, form.height());
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  return Grab(form).save(output + QStringLiteral("/wide-window.png"));
}

// The output format list open over the window, as the screen shows it (the list is a
// window of its own).
bool ShootFormatList(const QString& output) {
  TSettings options;
  TFormMain form(options);
  form.resize(form.sizeHint().width(), 560);  // room for the whole list below its box
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  auto* formats = form.findChild<QComboBox*>(QStringLiteral("ComboBox_Format"));
  formats->showPopup();
  QWidget* list = formats->view()->window();
  if (!QTest::qWaitForWindowExposed(list)) return false;
  QTest::qWait(100);  // the list's own opening animation
  const QRect area = form.frameGeometry().united(list->frameGeometry());
  const QImage shot = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  formats->hidePopup();
  return shot.save(output + QStringLiteral("/format-list.png"));
}

// The Options menu open with its Resampling filter submenu, over the window.
bool ShootFilterMenu(const QString& output) {
  TSettings options;
  options.ResampleFilter = rfLanczos;
  TFormMain form(options);
  form.resize(form.sizeHint().width(), 560);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  auto* menu = form.findChild<QMenu*>(QStringLiteral("MI_Options"));
  auto* filters = form.findChild<QMenu*>(QStringLiteral("MI_ResampleFilter"));
  if (!menu || !filters) return false;
  QMenuBar* bar = form.menuBar();
  const QRect title = bar->actionGeometry(menu->menuAction());
  menu->popup(bar->mapToGlobal(title.bottomLeft()));
  if (!QTest::qWaitForWindowExposed(menu)) return false;
  menu->setActiveAction(filters->menuAction());
  const QRect item = menu->actionGeometry(filters->menuAction());
  filters->popup(menu->mapToGlobal(QPoint(item.right(), item.top())));
  if (!QTest::qWaitForWindowExposed(filters)) return false;
  QTest::qWait(100);  // the menus' own opening animation
  const QRect area = form.frameGeometry().united(menu->frameGeometry()).united(filters->frameGeometry());
  const QImage shot = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  filters->hide();
  menu->hide();
  return shot.save(output + QStringLiteral("/filter-menu.png"));
}

// The window in the middle of a run on several workers: icons set as files end, "n of m" in
// the bar, a failed file among them.
bool ShootParallelRun(const QString& output) {
  const QString folder = QDir::tempPath() + QStringLiteral("/vantrel-parallel-screenshot");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 1; i <= 48; ++i) {
    const QString path = folder + QStringLiteral("/photo-%1.png").arg(i, 2, 10, QLatin1Char('0'));
    if (i == 5) {
      std::ofstream(path.toStdString()) << "a text file with an image's name";
    } else {
      QImage image(2400, 1800, QImage::Format_RGB32);
      image.fill(QColor(60 + i * 3, 120, 200 - i * 2));
      image.save(path);
    }
    files << path;
  }
  TSettings options;
  options.TargetWidth = 160;
  options.TargetHeight = 120;
  options.ProcessInParallel = true;
  options.ShowFinishedMessage = false;
  TFormMain form(options);
  form.AddPaths(files);
  SetMessageBoxHandler([](const TMessageRequest&) { return QMessageBox::YesToAll; });  // go on after errors
  form.show();
  QImage shot;
  int reports = 0;
  QObject::connect(&form, &TFormMain::FileReported, &form, [&](int) {
    // A few frames later the list and the bar show the reports so far.
    if (++reports == 12) QTimer::singleShot(50, &form, [&] { shot = Grab(form); });
  });
  QSignalSpy finished(&form, &TFormMain::RunFinished);
  form.findChild<QAction*>(QStringLiteral("ActionProcessImages"))->trigger();
  const bool ended = finished.count() > 0 || finished.wait(120000);
  const bool workersEnded = QTest::qWaitFor([&] { return !form.ProcessorAlive(); }, 30000);
  SetMessageBoxHandler({});
  QDir(folder).removeRecursively();
  return ended && workersEnded && !shot.isNull() && shot.save(output + QStringLiteral("/parallel-run.png"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fputs("usage: vantrel_window_screenshots OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(output);
  InstallQtMainThreadDispatcher();

  // A few photos: the second one's output exists already, the third one is no image.
  const QString folder = QDir::tempPath() + QStringLiteral("/vantrel-screenshots");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder + QStringLiteral("/Resized"));
  QStringList files;
  for (const char* name : {"beach.jpg", "garden.png", "notes.png", "portrait.jpg", "skyline.png"}) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    if (QString::fromLatin1(name) == QStringLiteral("notes.png")) {
      std::ofstream(path.toStdString()) << "a text file with an image's name";
    } else {
      QImage image(320, 240, QImage::Format_RGB32);
      image.fill(QColor(90, 140, 200));
      image.save(path);
    }
    files << path;
  }
  QImage(16, 16, QImage::Format_RGB32).save(folder + QStringLiteral("/Resized/garden.png"));
  // Deep folders, for the wide window's long paths.
  QStringList deepFiles;
  const QString deep = folder + QStringLiteral("/Holidays 2026 - Brittany coast and the islands/Day 3 - Belle-Île");
  QDir().mkpath(deep);
  for (const char* name : {"harbour at dawn.jpg", "lighthouse.png"}) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(200, 140, 90));
    image.save(deep + QLatin1Char('/') + QString::fromLatin1(name));
    deepFiles << deep + QLatin1Char('/') + QString::fromLatin1(name);
  }
  const bool wide = ShootWideWindow(output, QStringList{files[0]} + deepFiles);

  TSettings options;
  options.TargetWidth = 160;
  options.TargetHeight = 120;
  TFormMain form(options);
  form.AddPaths(files);
  QImage summary;
  SetMessageBoxHandler([&](const TMessageRequest& request) {
    if (request.Buttons.testFlag(QMessageBox::NoToAll)) return QMessageBox::No;      // keep the existing output
    if (request.Buttons.testFlag(QMessageBox::Abort)) return QMessageBox::YesToAll;  // go on after errors
    std::unique_ptr<QMessageBox> box(CreateMessageBox(&form, request.Kind, request.Text, request.Buttons));
    box->show();
    summary = Grab(*box);
    return QMessageBox::Ok;
  });
  form.show();
  QSignalSpy finished(&form, &TFormMain::RunFinished);
  QTimer::singleShot(200, &form,
                     [&form] { form.findChild<QAction*>(QStringLiteral("ActionProcessImages"))->trigger(); });
  if (!finished.wait(60000)) return 1;
  // The bar is hidden a second after the run.
  QSignalSpy hidden(form.findChild<QTimer*>(QStringLiteral("Timer_ProgressBar")), &QTimer::timeout);
  hidden.wait(5000);
  const bool saved = Grab(form).save(output + QStringLiteral("/after-run.png")) &&
                     summary.save(output + QStringLiteral("/summary.png"));
  SetMessageBoxHandler({});
  form.close();
  QSignalSpy ready(&form, &TFormMain::ReadyToQuit);
  if (form.ProcessorAlive()) ready.wait(30000);
  QDir(folder).removeRecursively();

  // The colours of the window under a light and a dark desktop palette.
  const QPalette light = QApplication::palette();
  bool palettes = ShootPalette(output, QStringLiteral("light"));
  QApplication::setPalette(DarkPalette());
  palettes = ShootPalette(output, QStringLiteral("dark")) && palettes;
  QApplication::setPalette(light);
  const bool formatList = ShootFormatList(output);
  const bool parallel = ShootParallelRun(output);
  const bool filterMenu = ShootFilterMenu(output);
  return saved && palettes && formatList && parallel && filterMenu && wide ? 0 : 1;
}
