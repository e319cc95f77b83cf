// The program's outermost sequence: the ten start-up steps, from the settings to the exit code.
#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "localization/Languages.h"
#include "selfcheck/SelfCheck.h"
#include "settings/Settings.h"
#include "settings/StorageFolder.h"
#include "ui/CommandLine.h"
#include "ui/FormAbout.h"
#include "ui/FormMain.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/QtTranslator.h"
#include "ui/TerminationSignals.h"

int main(int argc, char** argv) {
  using namespace vantrel;

  // 1. The modules: the settings and the self-check's list of cases.
  TSettings& settings = Settings();
  SelfCheckSuites();

  // 2. Where "Settings.ini" lives.
  ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel");

  // 3. The settings, defaults first.
  settings.LoadDefaults();
  settings.LoadStored();

  // 4. The interface language: module strings translated and the window translator
  //    installed; Qt's translators follow once the application exists (step 5).
  TLanguages& languages = Languages();
  languages.CommandLine.assign(argv + 1, argv + argc);
  languages.ApplyLanguage(ApplicationFolder() + "Languages", settings.LanguageCode, settings.BiDiCode);

  // 7, first case: the self-check switch needs no window, so it is acted on before the
  // toolkit starts and also works without a display. The settings are not saved.
  if (IsSelfCheckSwitch(argc, argv)) return RunSelfCheckCommand(argc, argv);
  // --help and --version need no window either.
  if (IsInformationSwitch(argc, argv)) return RunInformationCommand(argc, argv);

  // Qt would abort without a display; say why in one line instead.
  if (!DisplayAvailable()) {
    std::fputs("vantrel: no graphical display available; vantrel-batch resizes without one\n", stderr);
    return 1;
  }

  // 5. The application, titled "Vantrel", and the dispatcher through which the workers'
  //    events reach the event loop.
  QApplication application(argc, argv);
  InstallQtTranslators();
  QApplication::setApplicationName(QStringLiteral("Vantrel"));
  QApplication::setDesktopFileName(QStringLiteral("vantrel"));  // vantrel.desktop
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vantrel.svg")));
  TQtMainThreadDispatcher& dispatcher = InstallQtMainThreadDispatcher();

  // 6. The main window (it copies the settings into its controls and builds the language
  //    menu), then the About window, hidden.
  TFormMain form(settings);
  TFormAbout about(&form);
  form.SetAboutWindow(&about);
  // SIGTERM, SIGHUP and SIGINT close the window as its close button does.
  TTerminationSignals termination(form);

  // 7. The paths of the command line, into the list.
  //    The bytes of argv, not QApplication::arguments(), whose strings lose a name that is no
  //    UTF-8; QApplication has taken its own options out of argv.
  ProcessCommandLine(form, std::vector<std::string>(argv + 1, argv + argc));

  // 8. The user interface, until the window has closed and a run it stopped has finished
  //    its current file (the event loop keeps turning for it meanwhile).
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&form, &TFormMain::ReadyToQuit, &application, &QApplication::quit, Qt::QueuedConnection);
  form.show();
  QApplication::exec();
  dispatcher.Close();

  // 9. The settings, back into "Settings.ini"; the result is ignored.
  settings.SaveToFile(settings.SettingsFileName());

  // 10.
  return 0;
}
