/*
 * Builds and runs the About window from two small input widgets, a label that acts as a link and a
 * header that reports right clicks, which hand their results to the dialog as signals. The
 * constructor creates the controls, sets fonts and translated captions, connects the signals and
 * then calls FormCreate, which adds the run-time values and finally places everything by hand,
 * without a Qt layout. That order matters, because the placing measures the finished texts. After
 * a showing, queued calls take the keyboard focus off the controls, and a pending flag tells a
 * later activation whether this is still to be done.
 */
#include "ui/FormAbout.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "localization/WindowText.h"
#include "platform/ResourceString.h"
#include "ui/AccessibleWidgets.h"
#include "ui/ProgramLinks.h"
#include "ui/QtText.h"
#include "ui/Shell.h"
#include "ui/VersionInfo.h"

namespace vantrel {
namespace {

// These four texts go to assistive tools and are not drawn in the window; FormCreate turns them
// into QStrings with QtText.
const TResourceString sIconName{"fabout.siconname", "Vantrel program icon"};
const TResourceString sHeaderDescription{"fabout.sheaderdescription",
                                         "Right-click the header to copy the version to the clipboard"};
const TResourceString sEmailDescription{"fabout.semaildescription", "Writes an e-mail to the developers"};
const TResourceString sWebsiteDescription{"fabout.swebsitedescription", "Opens the web site in the browser"};

// Not translated: FormCreate puts it over the translated title, and VersionClipboardText starts
// with it.
const QString ProductName = QStringLiteral("Vantrel");

// The designed geometry, in pixels.
constexpr int ClientWidth = 353;
// A lower limit: ArrangeControls makes the header higher when its three texts need more.
constexpr int HeaderHeight = 97;
constexpr int IconWidth = 82;
constexpr int IconHeight = 79;
constexpr int IconLeft = 8;
constexpr int TitlePixelSize = 29;
// Counted from the top of one row to the top of the next, so rows 16 pixels high have a gap of 8
// between them.
constexpr int RowSpacing = 24;
constexpr int Margin = 12;
constexpr int ColumnGap = 10;

// QString::fromStdString reads its input as UTF-8, so the translated text has to arrive in that
// encoding.
QString WindowText(const char* identifier, const char* english) {
  return QString::fromStdString(TranslateWindowText(identifier, english));
}

}  // namespace

// ---------------------------------------------------------------------------

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
  InstallAccessibleWidgets();  // a link, with a Press action, for assistive tools
  setCursor(Qt::PointingHandCursor);
  // Reachable with Tab, but never focused by a click or by showing the window.
  setFocusPolicy(Qt::TabFocus);
  // A palette role and not a fixed colour, so the link follows the theme.
  setForegroundRole(QPalette::Link);
}

// A press of another button overwrites the flag, so pressing the right button while the left is
// held down cancels the click.
void TLinkLabel::mousePressEvent(QMouseEvent* event) {
  FPressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that got the press even if the pointer has left it. Without
  // the rect() test, pressing on the link, dragging away and letting go would still open it.
  const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  event->accept();
  // Sent last, with the flag already reset, so a slot that runs an event loop of its own finds the
  // label at rest.
  if (click) emit clicked();
}

// The accepted keys stop here and do not reach the dialog's own handling of Enter. Other keys go
// to QLabel, so Esc on a focused link can still travel up and close the window.
void TLinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      emit clicked();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  FHovered = true;
  UpdateUnderline();
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  FHovered = false;
  UpdateUnderline();
  QLabel::leaveEvent(event);
}

// Qt has already moved the focus when a focus event arrives, so hasFocus() in UpdateUnderline
// gives the new state here and in focusOutEvent.
void TLinkLabel::focusInEvent(QFocusEvent* event) {
  UpdateUnderline();
  QLabel::focusInEvent(event);
}

void TLinkLabel::focusOutEvent(QFocusEvent* event) {
  UpdateUnderline();
  QLabel::focusOutEvent(event);
}

// Works the underline out anew from both causes, so moving the mouse away keeps it on a focused
// link, and losing the focus keeps it under the mouse. The copied font leaves the other font
// attributes as they were.
void TLinkLabel::UpdateUnderline() {
  QFont underlined = font();
  underlined.setUnderline(FHovered || hasFocus());
  setFont(underlined);
}

// The frame is drawn after the text, over it, and only for the link that has the focus.
void TLinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

// ---------------------------------------------------------------------------

THeaderPanel::THeaderPanel(QWidget* parent) : QWidget(parent) {
  // The colours of a text field: white with black text on a light desktop, and the dark
  // theme's own pair on a dark one. The labels on it take its roles.
  setBackgroundRole(QPalette::Base);
  setForegroundRole(QPalette::Text);
  // A child widget shows its parent's background by default; without this line the Base colour
  // would not be painted.
  setAutoFillBackground(true);
}

// childAt() gives null both over the bare panel and outside it, so the rect() test is needed as
// well: a release at x = 400 on a panel 353 wide hits no child, yet does not count.
bool THeaderPanel::IsPanelItself(const QPointF& position) const {
  const QPoint point = position.toPoint();
  return rect().contains(point) && childAt(point) == nullptr;
}

// Labels pass mouse events on to their parent, so the position decides whether
// a press or a release was over the panel itself.
void THeaderPanel::mousePressEvent(QMouseEvent* event) {
  FPressedOnPanel = event->button() == Qt::RightButton && IsPanelItself(event->position());
  event->accept();
}

void THeaderPanel::mouseReleaseEvent(QMouseEvent* event) {
  // Both ends of the click must lie on the bare panel: pressing on the title and releasing beside
  // it copies nothing, and neither does the reverse.
  const bool copy = FPressedOnPanel && event->button() == Qt::RightButton && IsPanelItself(event->position());
  FPressedOnPanel = false;
  event->accept();
  if (copy) emit rightClicked();
}

// ---------------------------------------------------------------------------

TFormAbout::TFormAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FormAbout"));
  setModal(false);
  InstallAccessibleWidgets();  // Bevel_Header is a separator for assistive tools

  // The icon and the three header labels are children of the panel, not of the dialog. That is how
  // IsPanelItself can find them with childAt(), and their positions count from the panel's corner.
  Panel_Header = new THeaderPanel(this);
  Panel_Header->setObjectName(QStringLiteral("Panel_Header"));
  Image_Icon = new QLabel(Panel_Header);
  Image_Icon->setObjectName(QStringLiteral("Image_Icon"));
  Label_Title = new QLabel(Panel_Header);
  Label_Title->setObjectName(QStringLiteral("Label_Title"));
  Label_Version = new QLabel(Panel_Header);
  Label_Version->setObjectName(QStringLiteral("Label_Version"));
  Label_Date = new QLabel(Panel_Header);
  Label_Date->setObjectName(QStringLiteral("Label_Date"));
  for (QLabel* label : {Label_Title, Label_Version, Label_Date}) {
    label->setBackgroundRole(QPalette::Base);
    label->setForegroundRole(QPalette::Text);
  }
  Bevel_Header = new QFrame(this);
  Bevel_Header->setObjectName(QStringLiteral("Bevel_Header"));
  Bevel_Header->setFrameShape(QFrame::HLine);
  Bevel_Header->setFrameShadow(QFrame::Sunken);
  Label_Author2 = new QLabel(this);
  Label_Author2->setObjectName(QStringLiteral("Label_Author2"));
  Label_Email2 = new QLabel(this);
  Label_Email2->setObjectName(QStringLiteral("Label_Email2"));
  Label_Website2 = new QLabel(this);
  Label_Website2->setObjectName(QStringLiteral("Label_Website2"));
  Label_Author = new QLabel(this);
  Label_Author->setObjectName(QStringLiteral("Label_Author"));
  Label_Email = new TLinkLabel(this);
  Label_Email->setObjectName(QStringLiteral("Label_Email"));
  Label_Website = new TLinkLabel(this);
  Label_Website->setObjectName(QStringLiteral("Label_Website"));

  // The fonts have to be final before ArrangeControls measures the labels.
  QFont titleFont = Label_Title->font();
  titleFont.setPixelSize(TitlePixelSize);
  Label_Title->setFont(titleFont);
  for (QLabel* label : {Label_Author2, Label_Email2, Label_Website2}) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }
  const QIcon icon(QStringLiteral(":/icons/vantrel.svg"));
  // The size is in device-independent pixels; the ratio asks for a sharper image on dense screens,
  // at ratio 2 for 164 by 158 real pixels.
  Image_Icon->setPixmap(icon.pixmap(QSize(IconWidth, IconHeight), devicePixelRatioF()));
  Image_Icon->setAlignment(Qt::AlignCenter);

  // The designed texts, translated while the window is built.
  setWindowTitle(WindowText("TFORMABOUT.CAPTION", "About"));
  Label_Title->setText(WindowText("TFORMABOUT.LABEL_TITLE.CAPTION", "Vantrel"));
  Label_Version->setText(WindowText("TFORMABOUT.LABEL_VERSION.CAPTION", "Version:"));
  Label_Date->setText(WindowText("TFORMABOUT.LABEL_DATE.CAPTION", "Date:"));
  Label_Author2->setText(WindowText("TFORMABOUT.LABEL_AUTHOR2.CAPTION", "Author:"));
  Label_Email2->setText(WindowText("TFORMABOUT.LABEL_EMAIL2.CAPTION", "Email:"));
  Label_Website2->setText(WindowText("TFORMABOUT.LABEL_WEBSITE2.CAPTION", "Website:"));

  connect(Panel_Header, &THeaderPanel::rightClicked, this, &TFormAbout::Panel_HeaderMouseUp);
  connect(Label_Email, &TLinkLabel::clicked, this, &TFormAbout::Label_EmailClick);
  connect(Label_Website, &TLinkLabel::clicked, this, &TFormAbout::Label_WebsiteClick);

  FormCreate();
}

// Meant to run once, from the constructor: it appends to the captions, so a second call would show
// the version and the date twice.
void TFormAbout::FormCreate() {
  Label_Title->setText(ProductName);
  // The translated "Version:" and "Date:" keep their text and get the values after it.
  Label_Version->setText(Label_Version->text() + u' ' + GetVersionText());
  Label_Date->setText(Label_Date->text() + u' ' + GetBuildDateText());
  Label_Author->setText(AuthorName());
  Label_Email->setText(EMailAddress());
  Label_Website->setText(WebSiteUrl());

  Image_Icon->setAccessibleName(QtText(sIconName));
  Panel_Header->setAccessibleDescription(QtText(sHeaderDescription));
  // Joins the caption and the value, so a screen reader says what the address is for when the link
  // is reached by itself.
  Label_Email->setAccessibleName(Label_Email2->text() + u' ' + EMailAddress());
  Label_Email->setAccessibleDescription(QtText(sEmailDescription));
  Label_Website->setAccessibleName(Label_Website2->text() + u' ' + WebSiteUrl());
  Label_Website->setAccessibleDescription(QtText(sWebsiteDescription));
  // If a caption contains a mnemonic, its key moves the focus to the buddy, here the link.
  Label_Email2->setBuddy(Label_Email);
  Label_Website2->setBuddy(Label_Website);

  ArrangeControls();
}

// Places the controls as designed, growing the window where the fonts or a
// translation need more room than the design gives.
void TFormAbout::ArrangeControls() {
  // Gives each label the size its text and font need. All the sums below read these sizes, so this
  // comes first. The casts give the list a single element type.
  for (QLabel* label : {Label_Title, Label_Version, Label_Date, Label_Author2, Label_Email2, Label_Website2,
                        Label_Author, static_cast<QLabel*>(Label_Email), static_cast<QLabel*>(Label_Website)})
    label->adjustSize();

  const int textLeft = IconLeft + IconWidth + ColumnGap;
  const int headerTextHeight = Label_Title->height() + Label_Version->height() + Label_Date->height();
  // Leaves 6 pixels above and below the texts: heights of 36, 16 and 16 need 80, so 97 stays,
  // while 60, 20 and 20 need 112 and the header grows.
  const int headerHeight = std::max(HeaderHeight, headerTextHeight + 2 * 6);
  const int headerTextWidth = std::max({Label_Title->width(), Label_Version->width(), Label_Date->width()});

  const int captionWidth = std::max({Label_Author2->width(), Label_Email2->width(), Label_Website2->width()});
  // The values share one left edge behind the widest caption: with 50 pixels for that caption it
  // is 12 + 50 + 10 = 72.
  const int valueLeft = Margin + captionWidth + ColumnGap;
  const int valueWidth = std::max({Label_Author->width(), Label_Email->width(), Label_Website->width()});
  const int rowHeight = std::max({Label_Author2->height(), Label_Email->height(), Label_Website->height()});
  // Keeps at least 4 pixels between rows: a height of 16 stays at the designed step of 24, a
  // height of 22 gives 26.
  const int rowStep = std::max(RowSpacing, rowHeight + 4);

  const int width = std::max({ClientWidth, textLeft + headerTextWidth + Margin, valueLeft + valueWidth + Margin});
  const int bevelHeight = 2;
  const int firstRow = headerHeight + bevelHeight + Margin;
  // The third row starts two steps below the first. With a header of 97 the first row is at 111,
  // and with steps of 24 and rows of 16 the window is 111 + 48 + 16 + 12 + 4 = 191 high.
  const int height = firstRow + 2 * rowStep + rowHeight + Margin + 4;

  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  auto place = [mirrored](QWidget* widget, int containerWidth, int left, int top) {
    // In a right-to-left layout the distance counts from the right edge: a widget 50 wide at 12 in
    // a window of 353 goes to x = 291. The widget needs its final width before this runs.
    const int x = mirrored ? containerWidth - left - widget->width() : left;
    widget->move(x, top);
  };

  Panel_Header->setGeometry(0, 0, width, headerHeight);
  Image_Icon->resize(IconWidth, IconHeight);
  place(Image_Icon, width, IconLeft, (headerHeight - IconHeight) / 2);
  int y = (headerHeight - headerTextHeight) / 2;
  for (QLabel* label : {Label_Title, Label_Version, Label_Date}) {
    place(label, width, textLeft, y);
    y += label->height();
  }
  Bevel_Header->setGeometry(0, headerHeight, width, bevelHeight);

  const QLabel* captions[] = {Label_Author2, Label_Email2, Label_Website2};
  QLabel* values[] = {Label_Author, Label_Email, Label_Website};
  for (int row = 0; row < 3; ++row) {
    const int top = firstRow + row * rowStep;
    // Centres a label within its row, so a caption and a value of different heights share a middle
    // line.
    place(const_cast<QLabel*>(captions[row]), width, Margin, top + (rowHeight - captions[row]->height()) / 2);
    place(values[row], width, valueLeft, top + (rowHeight - values[row]->height()) / 2);
  }
  // Sets the smallest and the largest size alike, so the user cannot resize the hand-placed
  // window.
  setFixedSize(width, height);
}

void TFormAbout::ShowAbout() {
  // A window that is already open gets no show event: clear the focus all the same.
  if (isVisible()) FormShow();
  show();
  raise();
  activateWindow();
}

QString TFormAbout::VersionClipboardText() {
  return ProductName + u' ' + GetVersionText() + QStringLiteral(" (") + GetBuildDateText() + u')';
}

void TFormAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFormAbout::FormShow() {
  // Qt gives the focus to the first control when the window becomes active,
  // which comes after the show; the focus is cleared once that has happened.
  FClearFocusPending = true;
  // If the window is not active by the time this call runs, the flag stays set and changeEvent
  // queues another one.
  QMetaObject::invokeMethod(this, &TFormAbout::HandleAfterShow, Qt::QueuedConnection);
}

void TFormAbout::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FClearFocusPending)
    QMetaObject::invokeMethod(this, &TFormAbout::HandleAfterShow, Qt::QueuedConnection);
}

void TFormAbout::HandleAfterShow() {
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  // Focus cleared before the activation would not last, so the flag is dropped only in an active
  // window. Later activations then find it false and leave the focus where the user put it.
  if (isActiveWindow()) FClearFocusPending = false;
}

void TFormAbout::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      // Closing hides the dialog but does not delete it, so ShowAbout can show the same object
      // again.
      close();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // No default button: Enter does nothing here.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TFormAbout::Panel_HeaderMouseUp() {
  QGuiApplication::clipboard()->setText(VersionClipboardText());
}

void TFormAbout::Label_EmailClick() {
  OpenPathOrWarn(EMailUrl(), this);
}

void TFormAbout::Label_WebsiteClick() {
  OpenPathOrWarn(WebSiteUrl(), this);
}

}  // namespace vantrel
