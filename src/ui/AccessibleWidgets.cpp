/*
 * Supplies Qt's accessibility layer with interfaces for link labels and line-shaped frames. The
 * factory, registered once, goes by the class name and the object Qt hands it, and returns null
 * for the rest.
 */
#include "ui/AccessibleWidgets.h"

#include <QAccessibleWidget>
#include <QFrame>

#include "ui/FormAbout.h"

namespace vantrel {

namespace {

// A link label as a link: its name is its accessible name (else its text), and "Press" does
// what a click does.
class TAccessibleLinkLabel : public QAccessibleWidget {
 public:
  explicit TAccessibleLinkLabel(TLinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

  QString text(QAccessible::Text kind) const override {
    QString text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && text.isEmpty()) text = Label()->text();
    return text;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    // A disabled label offers no press, in line with doAction, which checks again because the
    // state may have changed since the names were asked for.
    if (widget()->isEnabled()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    if (widget()->isEnabled()) emit Label()->clicked();
  }

 private:
  // The constructor accepts only a TLinkLabel, so the cast holds.
  TLinkLabel* Label() const { return static_cast<TLinkLabel*>(widget()); }
};

QAccessibleInterface* AccessibleWidgetFactory(const QString& className, QObject* object) {
  // The meta-object's class name includes the namespace.
  if (className == QLatin1String("vantrel::TLinkLabel")) {
    if (auto* label = qobject_cast<TLinkLabel*>(object)) return new TAccessibleLinkLabel(label);
  } else if (className == QLatin1String("QFrame")) {
    auto* frame = qobject_cast<QFrame*>(object);
    if (frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine))
      return new QAccessibleWidget(frame, QAccessible::Separator);
  }
  return nullptr;  // Qt's own interface
}

}  // namespace

void InstallAccessibleWidgets() {
  static const bool installed = [] {
    QAccessible::installFactory(AccessibleWidgetFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace vantrel
