#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace vantrel {

// SIGTERM, SIGHUP and SIGINT close the window as its close button does: a run stops after its
// current file (so no temporary file is left behind) and the program saves its settings on
// the way out. A second such signal, while the first is still being acted on, ends the
// program at once. The signal handler only writes to a pipe; the event loop reads it and
// closes the window (and any box or dialog open over it), on the GUI thread.
// One instance at a time; created and destroyed on the GUI thread.
class TTerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TTerminationSignals(QWidget& window);
  // Restores the handlers found at creation.
  ~TTerminationSignals() override;

 private:
  void SignalArrived();

  QWidget& FWindow;
  QSocketNotifier* FNotifier = nullptr;
  int FPipe[2] = {-1, -1};
};

}  // namespace vantrel
