// Pictures of the main window for the documentation: after a run with processed, skipped and
// failed files, and the summary box of that run. Run under a real X server:
//   xvfb-run -a build/tests/vantrel_window_screenshots docs/screenshots
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "settings/Settings.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"
#include "ui/QtMainThreadDispatcher.h"

using namespace vantrel;

namespace {

QImage Grab(QWidget& widget) {
  QCoreApplication::processEvents();
  return widget.grab().toImage();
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
  return saved ? 0 : 1;
}
