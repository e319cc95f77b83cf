/*
 * Drives a real TFormAbout with synthesized keys and clicks and checks its layout, links, focus,
 * clipboard text and accessibility. The fixture builds a new window for each test, while one
 * application object serves the whole suite. Opened addresses end in FRecorder and message boxes
 * in FMessages, so no browser starts and no box waits for a user. Tests that depend on focus or
 * activation call ShowAndSettle first, because both settle only while events are being processed.
 */
#include <gtest/gtest.h>
#include <QAccessible>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

#include "about_test_support.h"
#include "ui/FormAbout.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramLinks.h"
#include "ui/VersionInfo.h"

namespace vantrel {
namespace {

using about_test::TApplicationScope;
using about_test::WaitUntil;

// Records the addresses QDesktopServices hands to it instead of the desktop.
class TUrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Kept in the order of opening, so a test can tell by index which link was opened first.
  std::vector<QUrl> Urls;
 public slots:
  // QDesktopServices calls this by name, so it has to remain a slot taking one QUrl and match the
  // name given to setUrlHandler.
  void Open(const QUrl& url) { Urls.push_back(url); }
};

class AboutWindow : public ::testing::Test {
 protected:
  // Acquire leaves an existing application alone, and Release destroys only one that Acquire made.
  static void SetUpTestSuite() { TApplicationScope::Acquire(); }
  static void TearDownTestSuite() { TApplicationScope::Release(); }

  void SetUp() override {
    // Handlers are registered per scheme and for the whole process. TearDown walks the same list,
    // so a scheme added here has to be added there too.
    for (const char* scheme : {"mailto", "http", "https", "file"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FRecorder, "Open");
    // Answers Ok at once instead of opening a modal box, which would block the test.
    SetMessageBoxHandler([this](const TMessageRequest& request) {
      FMessages.push_back(request.Text);
      FMessageKinds.push_back(request.Kind);
      return QMessageBox::Ok;
    });
    // Built after both handlers are in place, so whatever the constructor might open or report is
    // caught as well.
    FForm = std::make_unique<TFormAbout>();
  }

  void TearDown() override {
    // The window goes first, while the handlers can still catch anything it does on its way out.
    FForm.reset();
    // The lambda holds the fixture's address, so it must be dropped before the fixture is
    // destroyed.
    SetMessageBoxHandler({});
    for (const char* scheme : {"mailto", "http", "https", "file"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }

  template <typename T = QWidget>
  T* Control(const char* name) {
    // Searches all descendants and matches the class as well as the name: a control of another
    // class gives null. The EXPECT only records that, and the caller still receives the null.
    T* control = FForm->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  QString Text(const char* name) {
    auto* label = Control<QLabel>(name);
    // A missing label gives an empty text, so the caller's comparison fails instead of crashing.
    return label ? label->text() : QString();
  }

  void ShowAndSettle() {
    FForm->ShowAbout();
    // Activation arrives through the event loop, hence the wait. A failed ASSERT leaves only this
    // helper; the calling test runs on.
    ASSERT_TRUE(WaitUntil([this] { return FForm->isVisible() && FForm->isActiveWindow(); }));
    // The focus is cleared by a message the window posts to itself while it is shown.
    ASSERT_TRUE(WaitUntil([this] { return FForm->focusWidget() == nullptr; }));
  }

  // A key as the keyboard delivers it: to the window, which passes it to its focused control.
  void PressKey(int key, const QString& text) {
    // The native window handle exists only once the window has been shown, so ShowAndSettle has to
    // come before any key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(FForm->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(FForm->windowHandle(), &release);
    // Runs what the key handlers posted before the test looks at the outcome.
    QCoreApplication::processEvents();
  }

  static void Click(QWidget* widget, QPoint position, Qt::MouseButton button) {
    // The events go straight to this widget without a hit test, so the position is in its own
    // coordinates and a child lying there is passed over.
    const QPointF local(position);
    const QPointF global(widget->mapToGlobal(position));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // The second button argument is the set still held down: the button itself during the press,
    // none after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
  }

  TUrlRecorder FRecorder;
  // Both lists grow by one entry per box, so the same index in each describes the same box.
  std::vector<QString> FMessages;
  std::vector<TMessageKind> FMessageKinds;
  std::unique_ptr<TFormAbout> FForm;
};

TEST_F(AboutWindow, IsCreatedHiddenWithTheDesignedControlsAndValues) {
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_EQ(FForm->objectName(), QStringLiteral("FormAbout"));
  EXPECT_EQ(FForm->windowTitle(), QStringLiteral("About"));
  EXPECT_FALSE(FForm->isModal());

  EXPECT_EQ(Text("Label_Title"), QStringLiteral("Vantrel"));
  // Built from the version functions, so a new version or build date needs no edit here.
  EXPECT_EQ(Text("Label_Version"), QStringLiteral("Version: ") + GetVersionText());
  EXPECT_EQ(Text("Label_Date"), QStringLiteral("Date: ") + GetBuildDateText());
  EXPECT_EQ(Text("Label_Author2"), QStringLiteral("Author:"));
  EXPECT_EQ(Text("Label_Email2"), QStringLiteral("Email:"));
  EXPECT_EQ(Text("Label_Website2"), QStringLiteral("Website:"));
  EXPECT_EQ(Text("Label_Author"), QStringLiteral("The Vantrel developers"));
  EXPECT_EQ(Text("Label_Email"), QStringLiteral("vantrel-dev@users.noreply.github.com"));
  EXPECT_EQ(Text("Label_Website"), QStringLiteral("https://vantrel.github.io/"));

  QWidget* header = Control("Panel_Header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->height(), 97);
  EXPECT_EQ(header->palette().color(header->backgroundRole()), QColor(Qt::white));  // on the light palette
  // Only a minimum, so a window widened for longer texts passes too, while the header height and
  // icon size are exact.
  EXPECT_GE(FForm->width(), 353);
  auto* icon = Control<QLabel>("Image_Icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), QSize(82, 79));
  EXPECT_FALSE(icon->pixmap().isNull());
  EXPECT_EQ(Control<QLabel>("Label_Title")->font().pixelSize(), 29);
  EXPECT_NE(Control("Bevel_Header"), nullptr);

  // The three rows stand 24 pixels apart, captions in bold.
  const int authorTop = Control("Label_Author2")->y();
  // Both distances are taken from the author row, so 48 is two steps of 24 and the block as a
  // whole may move.
  EXPECT_EQ(Control("Label_Email2")->y() - authorTop, 24);
  EXPECT_EQ(Control("Label_Website2")->y() - authorTop, 48);
  EXPECT_TRUE(Control("Label_Author2")->font().bold());
  // Title, version and date one under another, right of the icon.
  EXPECT_LT(Control("Label_Title")->y(), Control("Label_Version")->y());
  EXPECT_LT(Control("Label_Version")->y(), Control("Label_Date")->y());
  EXPECT_GE(Control("Label_Version")->x(), icon->geometry().right());

  for (const char* link : {"Label_Email", "Label_Website"}) {
    QWidget* label = Control(link);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor) << link;
    // Checks the palette role and not a fixed colour, so the links may follow the active palette.
    EXPECT_EQ(label->foregroundRole(), QPalette::Link) << link;
    EXPECT_FALSE(label->accessibleName().isEmpty()) << link;
  }
  EXPECT_FALSE(icon->accessibleName().isEmpty());
}

TEST_F(AboutWindow, EveryTextFitsInsideTheWindow) {
  ShowAndSettle();
  const QRect client = FForm->rect();
  const QList<QLabel*> labels = FForm->findChildren<QLabel*>();
  for (const QLabel* label : labels) {
    // A label's position is relative to its direct parent; mapTo turns it into window coordinates
    // that can be compared with the client rectangle.
    const QRect inWindow(label->mapTo(FForm.get(), QPoint(0, 0)), label->size());
    EXPECT_TRUE(client.contains(inWindow)) << label->objectName().toStdString();
    // Picture labels are checked for position only, as they have no text to measure.
    if (label->pixmap().isNull()) {
      // Measured with the label's own font, so bold captions are held to their wider bold text.
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
          << label->objectName().toStdString();
    }
  }
  // Captions and values of a row do not overlap.
  EXPECT_LT(Control("Label_Website2")->geometry().right(), Control("Label_Website")->x());
}

TEST_F(AboutWindow, RightToLeftMirrorsTheLayout) {
  // The direction belongs to the whole application, so it is switched only while the second window
  // is built and set back before any check. The window from SetUp was built earlier and is not
  // used here.
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  TFormAbout mirrored;
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  auto child = [&](const char* name) { return mirrored.findChild<QWidget*>(QString::fromLatin1(name)); };
  const int width = mirrored.width();
  EXPECT_GT(child("Image_Icon")->x(), width / 2) << "the icon stands at the right";
  EXPECT_LT(child("Label_Title")->geometry().right(), child("Image_Icon")->x());
  EXPECT_GT(child("Label_Author2")->x(), child("Label_Author")->geometry().right());
  // QRect::right() is the last pixel inside, left + width - 1. In a window 353 wide, a margin of
  // 12 puts it at 353 - 1 - 12 = 340.
  EXPECT_EQ(child("Label_Author2")->geometry().right(), width - 1 - 12);
}

TEST_F(AboutWindow, RightClickReleasedOverTheHeaderItselfCopiesTheVersion) {
  const QString expected =
      QStringLiteral("Vantrel ") + GetVersionText() + QStringLiteral(" (") + GetBuildDateText() + QStringLiteral(")");
  EXPECT_EQ(TFormAbout::VersionClipboardText(), expected);
  ShowAndSettle();
  auto* header = Control("Panel_Header");
  ASSERT_NE(header, nullptr);
  // A spot of the header with no label or picture on it.
  const QPoint bare(header->width() - 4, header->height() - 4);
  // Confirms that the spot, at y = 93 in the 97 pixel high header, is bare, so the first case
  // really stands for a click on the header itself.
  ASSERT_EQ(header->childAt(bare), nullptr);

  struct TCase {
    const char* Target;
    Qt::MouseButton Button;
    bool Copies;
  };
  // Only the first case may copy. The label and picture cases matter because Qt offers a mouse
  // event that a child ignores to its parent, so such a click can still reach the header.
  const TCase cases[] = {
      {"Panel_Header", Qt::RightButton, true},   {"Panel_Header", Qt::LeftButton, false},
      {"Panel_Header", Qt::MiddleButton, false}, {"Label_Title", Qt::RightButton, false},
      {"Label_Version", Qt::RightButton, false}, {"Label_Date", Qt::RightButton, false},
      {"Image_Icon", Qt::RightButton, false},
  };
  for (const TCase& c : cases) {
    // Reset for each case; otherwise the version copied by the first would still be there and fail
    // the six that expect no copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    QWidget* target = Control(c.Target);
    ASSERT_NE(target, nullptr);
    Click(target, target == header ? bare : QPoint(2, 2), c.Button);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.Copies ? expected : QStringLiteral("unchanged"))
        << c.Target << " button " << c.Button;
  }
}

TEST_F(AboutWindow, EscapeHidesTheWindowEnterDoesNothing) {
  ShowAndSettle();
  // QPointer becomes null when the widget is destroyed, which tells a deleted window from a hidden
  // one; FForm would keep the old address.
  QPointer<TFormAbout> form(FForm.get());

  // Return is the main key and Enter the one on the keypad. With the focus cleared, neither may
  // act on a link.
  PressKey(Qt::Key_Return, QStringLiteral("\r"));
  PressKey(Qt::Key_Enter, QStringLiteral("\r"));
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_TRUE(FRecorder.Urls.empty()) << "Enter with no control focused opened a link";

  PressKey(Qt::Key_Escape, QStringLiteral("\x1b"));
  ASSERT_TRUE(WaitUntil([this] { return !FForm->isVisible(); }));
  ASSERT_FALSE(form.isNull()) << "closing only hides the window";

  // Shown again, with the same contents.
  ShowAndSettle();
  EXPECT_EQ(Text("Label_Version"), QStringLiteral("Version: ") + GetVersionText());
}

TEST_F(AboutWindow, ClosingOnlyHides) {
  ShowAndSettle();
  QPointer<TFormAbout> form(FForm.get());
  // close() returns true only if the window accepts the close event, so it may not stay alive by
  // refusing to close.
  EXPECT_TRUE(FForm->close());
  QCoreApplication::processEvents();
  ASSERT_FALSE(form.isNull());
  EXPECT_FALSE(FForm->isVisible());
}

TEST_F(AboutWindow, ShowingTwiceRaisesTheOneWindowAndLeavesNothingFocused) {
  // Takes the activation away between the two calls. Without it the About window would still be
  // active from the first, and the last checks would prove little.
  QWidget other;
  other.setObjectName(QStringLiteral("OtherWindow"));
  other.resize(200, 100);

  ShowAndSettle();
  other.show();
  other.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return other.isActiveWindow(); }));

  ShowAndSettle();
  // Counts by class over all top-level windows, so a second instance would be found even though
  // the fixture holds no pointer to it.
  int aboutWindows = 0;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<TFormAbout*>(window) && window->isVisible()) ++aboutWindows;
  EXPECT_EQ(aboutWindows, 1);
  EXPECT_TRUE(FForm->isActiveWindow());
  // Looks at the focus of the whole application, while ShowAndSettle looked only at the window's
  // own.
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(AboutWindow, LinksOpenTheMailAddressAndTheWebSite) {
  ShowAndSettle();
  Click(Control("Label_Email"), QPoint(3, 3), Qt::LeftButton);
  Click(Control("Label_Website"), QPoint(3, 3), Qt::LeftButton);
  // Right clicks are not link clicks.
  Click(Control("Label_Website"), QPoint(3, 3), Qt::RightButton);
  // Three clicks, two addresses: the right click must add none. ASSERT, because the indexes below
  // need both entries.
  ASSERT_EQ(FRecorder.Urls.size(), 2u);
  EXPECT_EQ(FRecorder.Urls[0], QUrl(QStringLiteral("mailto:vantrel-dev@users.noreply.github.com?subject=Vantrel")));
  EXPECT_EQ(FRecorder.Urls[0].toString(), EMailUrl());
  EXPECT_EQ(FRecorder.Urls[1], QUrl(QStringLiteral("https://vantrel.github.io/")));
  EXPECT_TRUE(FMessages.empty());
  EXPECT_TRUE(FForm->isVisible());
}

TEST_F(AboutWindow, ALinkTheDesktopCannotOpenGivesTheWarningWithTheAddress) {
  ShowAndSettle();
  // A handler without the slot makes QDesktopServices report failure, as a desktop without a browser does.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &FRecorder, "NoSuchSlot");
  // The handler just set replaces the one from SetUp for https only, and TearDown unregisters it
  // again.
  Click(Control("Label_Website"), QPoint(3, 3), Qt::LeftButton);
  ASSERT_EQ(FMessages.size(), 1u);
  EXPECT_EQ(FMessages[0], QStringLiteral("Could not open the following path:\r\n\r\nhttps://vantrel.github.io/"));
  EXPECT_EQ(FMessageKinds[0], TMessageKind::Warning);
  // Shows that the address really went to the failing handler and not to the recorder's slot.
  EXPECT_TRUE(FRecorder.Urls.empty());
}

TEST_F(AboutWindow, LinksCanBeReachedAndOpenedWithTheKeyboard) {
  ShowAndSettle();
  // Starts with nothing focused, so the first Tab has to land on the first link in the tab order.
  PressKey(Qt::Key_Tab, QStringLiteral("\t"));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), QStringLiteral("Label_Email"));
  PressKey(Qt::Key_Space, QStringLiteral(" "));
  ASSERT_EQ(FRecorder.Urls.size(), 1u);
  EXPECT_EQ(FRecorder.Urls[0].scheme(), QStringLiteral("mailto"));
}

// Assistive tools see the two links as links they can press, and the line under the header as
// a separator rather than an unnamed frame.
TEST_F(AboutWindow, AssistiveToolsSeeLinksTheyCanPressAndASeparator) {
  ShowAndSettle();
  const std::pair<const char*, QUrl> links[] = {
      {"Label_Email", QUrl(EMailUrl())},
      {"Label_Website", QUrl(WebSiteUrl())},
  };
  for (const auto& [name, url] : links) {
    SCOPED_TRACE(name);
    // The interface belongs to Qt's accessibility cache, so the test must not delete it.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(Control(name));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    // The name may hold more than the visible text, but must include it.
    EXPECT_TRUE(link->text(QAccessible::Name).contains(Text(name)));
    EXPECT_FALSE(link->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(link->state().focusable);
    ASSERT_NE(link->actionInterface(), nullptr);
    ASSERT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Cleared for each link, so a size of 1 means that this press opened one address; the second
    // round would otherwise count two.
    FRecorder.Urls.clear();
    // Goes through the accessibility action instead of a mouse or key event, the way a screen
    // reader presses a link.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(FRecorder.Urls.size(), 1u);
    EXPECT_EQ(FRecorder.Urls[0], url);
  }
  QAccessibleInterface* bevel = QAccessible::queryAccessibleInterface(Control("Bevel_Header"));
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(bevel->role(), QAccessible::Separator);
  EXPECT_TRUE(FMessages.empty());
}

}  // namespace
}  // namespace vantrel

#include "about_window_test.moc"
