#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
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

}  // namespace

void SetMessageBoxHandler(TMessageBoxHandler handler) {
  InstalledHandler() = std::move(handler);
}

QMessageBox* CreateMessageBox(QWidget* parent, TMessageKind kind, const QString& text,
                              QMessageBox::StandardButtons buttons) {
  auto* box = new QMessageBox(IconOf(kind), TitleOf(kind), ForDisplay(text), buttons, parent);
  // Without an escape button a box closed by the window manager answers "no button".
  box->setEscapeButton(static_cast<QAbstractButton*>(nullptr));
  return box;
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
