#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <memory>
#include <utility>

namespace vantrel {
namespace {

TMessageBoxHandler& InstalledHandler() {
  static TMessageBoxHandler handler;
  return handler;
}

QMessageBox::Icon IconOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Information:
      return QMessageBox::Information;
    case TMessageKind::Warning:
      return QMessageBox::Warning;
    case TMessageKind::Error:
      return QMessageBox::Critical;
    case TMessageKind::Plain:
      return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

QString TitleOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Information:
      return QMessageBox::tr("Information");
    case TMessageKind::Warning:
      return QMessageBox::tr("Warning");
    case TMessageKind::Error:
      return QMessageBox::tr("Error");
    case TMessageKind::Plain:
      return QStringLiteral("Vantrel");
  }
  return {};
}

// The text uses CR LF between lines; the box shows LF.
QString ForDisplay(QString text) {
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Qt's box answers Escape and its window's close button with a button of its own choosing
// (Cancel, a lone button or the one reject-role button: Abort in our questions), and refuses
// to close when it finds none. Here both close the box without a button.
class TMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Cancel)) {
      event->accept();
      reject();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (isVisible()) reject();
  }
};

}  // namespace

void SetMessageBoxHandler(TMessageBoxHandler handler) {
  InstalledHandler() = std::move(handler);
}

QMessageBox* CreateMessageBox(QWidget* parent, TMessageKind kind, const QString& text,
                              QMessageBox::StandardButtons buttons) {
  return new TMessageBox(IconOf(kind), TitleOf(kind), ForDisplay(text), buttons, parent);
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, TMessageKind kind, const QString& text,
                                           QMessageBox::StandardButtons buttons) {
  if (const auto& handler = InstalledHandler()) return handler(TMessageRequest{kind, text, buttons});
  std::unique_ptr<QMessageBox> box(CreateMessageBox(parent, kind, text, buttons));
  box->exec();
  QAbstractButton* clicked = box->clickedButton();
  return clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
}

}  // namespace vantrel
