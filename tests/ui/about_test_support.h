#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <ostream>

namespace vantrel::about_test {

// A QApplication for the tests that need one: the test program's own when one
// exists, else one made here (on the offscreen platform unless the caller chose
// another) and destroyed again by Release, so that other test files of this
// program can make theirs later. Not made while the tests are only listed.
class TApplicationScope {
 public:
  static void Acquire() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vantrel_ui_tests";
    static char* argv[] = {name, nullptr};
    Owned() = std::make_unique<QApplication>(argc, argv);
  }
  static void Release() { Owned().reset(); }

 private:
  static std::unique_ptr<QApplication>& Owned() {
    static std::unique_ptr<QApplication> application;
    return application;
  }
};

// Turns the event loop until the condition holds or the time is up; gives the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace vantrel::about_test

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
