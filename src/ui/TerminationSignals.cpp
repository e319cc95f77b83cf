#include "ui/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "platform/TemporaryFiles.h"

namespace vantrel {
namespace {

constexpr int TerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

volatile std::sig_atomic_t WriteEnd = -1;
volatile std::sig_atomic_t Arrived = 0;
struct sigaction Previous[std::size(TerminationSignals)];

extern "C" void OnTerminationSignal(int number) {
  const int savedErrno = errno;
  const bool again = Arrived != 0;
  Arrived = 1;
  if (again || WriteEnd < 0) {
    // Asked again while closing (or after): end now, as the signal's default does, with no
    // output half written left behind.
    RemoveTemporaryFilesNow();
    std::signal(number, SIG_DFL);
    std::raise(number);
  } else {
    const char byte = static_cast<char>(number);
    (void)!::write(WriteEnd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(QWidget& window) : FWindow(window) {
  if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Unable to create a pipe");
  Arrived = 0;
  WriteEnd = FPipe[1];
  FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::SignalArrived);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(TerminationSignals); ++i)
    sigaction(TerminationSignals[i], &action, &Previous[i]);
}

TTerminationSignals::~TTerminationSignals() {
  for (std::size_t i = 0; i < std::size(TerminationSignals); ++i)
    sigaction(TerminationSignals[i], &Previous[i], nullptr);
  WriteEnd = -1;
  ::close(FPipe[0]);
  ::close(FPipe[1]);
}

void TTerminationSignals::SignalArrived() {
  char bytes[16];
  while (::read(FPipe[0], bytes, sizeof bytes) > 0) {
  }
  // The window first: a run is stopped before a question open over it is answered.
  FWindow.close();
  // A box or dialog waiting for an answer closes without one; the window's close goes on
  // once its event loop has returned.
  QWidget* closed = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == &FWindow || modal == closed || !modal->close()) break;
    closed = modal;
  }
}

}  // namespace vantrel
