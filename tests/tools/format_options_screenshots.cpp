// Pictures of the Format options dialog for the documentation, in English and German. Run
// under a real X server:
//   xvfb-run -a build/tests/vantrel_format_options_screenshots docs/screenshots
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTest>
#include <cstdio>

#include "localization/Languages.h"
#include "localization/Translator.h"
#include "platform/ResourceString.h"
#include "settings/Settings.h"
#include "tools/screenshot_language.h"
#include "ui/FormMain.h"
#include "ui/QtTranslator.h"

using namespace vantrel;

namespace {

using screenshots::UseLanguage;

// Gives false when a window or the dialog does not appear in time or the picture cannot be saved;
// with suffix "-de" the file is format-options-de.png.
bool Shoot(const QString& output, const char* language, const QString& suffix) {
  // The language must be in place before the form is built below, since its texts are global
  // state.
  UseLanguage(language);
  TSettings options;
  options.JpegProgressive = TJpegProgressive::Always;
  options.PngCompression = TPngCompression::Small;
  options.TiffCompression = TTiffCompression::Deflate;
  options.MaxFileSize = 204800;
  TFormMain form(options);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return false;
  form.findChild<QAction*>(QStringLiteral("ActionFormatOptions"))->trigger();
  QDialog* dialog = nullptr;
  // Looks the dialog up anew on each poll, for up to five seconds; on a timeout the || returns
  // before a null dialog reaches the exposure wait.
  if (!QTest::qWaitFor(
          [&] {
            dialog = form.findChild<QDialog*>(QStringLiteral("FormFormatOptions"));
            return dialog && dialog->isVisible();
          },
          5000) ||
      !QTest::qWaitForWindowExposed(dialog))
    return false;
  // Keeps the event loop running a little longer, so pending repaints land before the grab.
  QTest::qWait(200);
  const bool saved = dialog->grab().toImage().save(output + QStringLiteral("/format-options") + suffix +
                                                   QStringLiteral(".png"));
  dialog->reject();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fputs("usage: vantrel_format_options_screenshots OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(output);
  // Both languages run before the results are combined, so a failed English picture does not skip
  // the German one.
  const bool english = Shoot(output, "", QString());
  const bool german = Shoot(output, "de", QStringLiteral("-de"));
  UseLanguage("");
  return english && german ? 0 : 1;
}
