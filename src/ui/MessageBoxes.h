#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace vantrel {

// The three kinds of message box the program shows, and a plain one (no icon, the program's
// name as title) for the self-check report.
enum class TMessageKind { Information, Warning, Error, Plain };

// What a shown box asks for: its kind, its text (lines joined with CR LF are
// shown as lines) and its buttons.
struct TMessageRequest {
  TMessageKind Kind;
  QString Text;
  QMessageBox::StandardButtons Buttons;
};

// Answers a box instead of showing it: returns the button chosen, or
// QMessageBox::NoButton for a box closed without a button. Tests install one.
using TMessageBoxHandler = std::function<QMessageBox::StandardButton(const TMessageRequest&)>;

// Installs the handler every later box goes to; an empty handler restores the
// real boxes. Main thread.
void SetMessageBoxHandler(TMessageBoxHandler handler);

// The real box for a request, not shown yet: Escape and the window's close button close it
// without a button (clickedButton() stays null). ShowMessageBox runs it; tools may look at it.
QMessageBox* CreateMessageBox(QWidget* parent, TMessageKind kind, const QString& text,
                              QMessageBox::StandardButtons buttons);

// Shows a modal box of the kind with the kind's usual title and the text, and
// returns the button chosen (QMessageBox::NoButton when it was closed without
// one, e.g. with the window's close button). Main thread.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, TMessageKind kind, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace vantrel
