// Pictures of the View menu's panes for the documentation, in English and German: the list with
// thumbnails after a run, the Details view, and the preview pane on a photo. Run under a real X
// server, with a photo such as the help's sample landscape at a photo's size:
//   tools/sample-picture.py /tmp/sample.png 1800 1200
//   xvfb-run -a build/tests/vantrel_view_screenshots docs/screenshots /tmp/sample.png
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <fstream>

#include "localization/Languages.h"
#include "localization/Translator.h"
#include "platform/ResourceString.h"
#include "settings/Settings.h"
#include "tools/screenshot_language.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"
#include "ui/PreviewPane.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/QtTranslator.h"
#include "ui/ThumbnailLoader.h"

using namespace vantrel;

namespace {

using screenshots::UseLanguage;

// The sample photo in a few crops and colours, a text file with an image's name among them.
QStringList MakePhotos(const QString& folder, const QString& sample) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QImage photo(sample);
  QStringList files;
  const char* names[] = {"harbour.jpg", "hills.jpg", "lake.png", "notes.jpg", "sunset.jpg", "village.jpg",
                         "meadow.png", "shore.jpg"};
  for (int i = 0; i < 8; ++i) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(names[i]);
    if (i == 3) {
      std::ofstream(path.toStdString()) << "a text file with an image's name";
    } else {
      const QRect crop(i * photo.width() / 16, 0, photo.width() - i * photo.width() / 16,
                       photo.height() - i * photo.height() / 24);
      QImage picture = photo.copy(crop);
      if (i % 2 == 1) picture = picture.mirrored(true, false);
      if (i == 5) picture = picture.transformed(QTransform().rotate(90));
      picture.save(path, nullptr, 92);
    }
    files << path;
  }
  return files;
}

QImage Grab(QWidget& widget) {
  QCoreApplication::processEvents();
  return widget.grab().toImage();
}

bool Shoot(const QString& output, const QString& sample, const char* language, const QString& suffix,
           bool sideBySide) {
  UseLanguage(language);
  const QString folder = QDir::tempPath() + QStringLiteral("/vantrel-view-screenshots");
  const QStringList files = MakePhotos(folder, sample);
  TSettings options;
  options.TargetWidth = 800;
  options.TargetHeight = 600;
  options.OutputFormat = 4;  // JPEG
  options.JpegQuality = 8;
  options.ShowFinishedMessage = false;
  options.ShowThumbnails = true;
  TFormMain form(options);
  form.AddPaths(files);
  form.resize(760, 460);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  SetMessageBoxHandler([](const TMessageRequest&) { return QMessageBox::YesToAll; });
  QSignalSpy finished(&form, &TFormMain::RunFinished);
  form.findChild<QAction*>(QStringLiteral("ActionProcessImages"))->trigger();
  if (!finished.wait(120000) || !QTest::qWaitFor([&] { return !form.ProcessorAlive(); }, 30000)) return false;
  SetMessageBoxHandler({});
  auto settled = [&] { return form.Thumbnails().Idle(); };
  if (!QTest::qWaitFor(settled, 20000)) return false;
  QTest::qWait(200);  // the bar hides a second after the run; the list repaints
  QSignalSpy hidden(form.findChild<QTimer*>(QStringLiteral("Timer_ProgressBar")), &QTimer::timeout);
  hidden.wait(3000);
  bool saved = Grab(form).save(output + QStringLiteral("/view-thumbnails") + suffix + QStringLiteral(".png"));

  form.findChild<QAction*>(QStringLiteral("ActionViewDetails"))->trigger();
  form.resize(1440, 460);
  if (!QTest::qWaitFor(settled, 20000)) return false;
  QTest::qWait(300);  // the columns' burst of headers
  saved = Grab(form).save(output + QStringLiteral("/view-details") + suffix + QStringLiteral(".png")) && saved;

  form.findChild<QAction*>(QStringLiteral("ActionViewDetails"))->trigger();
  form.findChild<QAction*>(QStringLiteral("ActionViewPreview"))->trigger();
  form.resize(1100, 520);
  form.findChild<QListWidget*>(QStringLiteral("LV_Files"))->setCurrentRow(0);
  if (sideBySide) form.PreviewPane()->SetLayout(TPreviewView::plSideBySide);
  QSignalSpy shown(&form, &TFormMain::PreviewShown);
  if (!QTest::qWaitFor([&] { return form.PreviewPane()->Shown().Index == 0 && !form.PreviewPane()->Busy(); }, 20000))
    return false;
  saved = Grab(form).save(output + QStringLiteral("/view-preview") + suffix + QStringLiteral(".png")) && saved;
  QDir(folder).removeRecursively();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fputs("usage: vantrel_view_screenshots OUTPUT_FOLDER SAMPLE_PHOTO\n", stderr);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const QString sample = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(output);
  InstallQtMainThreadDispatcher();
  // The English preview split by its line, the German one side by side.
  const bool english = Shoot(output, sample, "", QString(), false);
  const bool german = Shoot(output, sample, "de", QStringLiteral("-de"), true);
  UseLanguage("");
  return english && german ? 0 : 1;
}
