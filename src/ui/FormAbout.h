#pragma once

#include <QDialog>
#include <QLabel>

class QFrame;

namespace vantrel {

// A label that works as a link: blue, hand cursor, underlined under the mouse
// or with the keyboard focus; a left click, Space or Enter on it emits clicked.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLinkLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateUnderline();
  bool FPressed = false;
  bool FHovered = false;
};

// The header of the About window (a text field's colours); a right click released over the panel
// itself, not over a label or the icon on it, emits rightClicked.
class THeaderPanel : public QWidget {
  Q_OBJECT
 public:
  explicit THeaderPanel(QWidget* parent = nullptr);

 signals:
  void rightClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool IsPanelItself(const QPointF& position) const;
  bool FPressedOnPanel = false;
};

// The About window: product, version, build date, the maker and two links.
// Created once, hidden; closing hides it, ShowAbout shows it again.
class TFormAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent = nullptr);

  // Shows the window without making it modal, brings it to the front and
  // activates it; once it is visible no control has the keyboard focus.
  void ShowAbout();

  // The text a right click on the header copies: "Vantrel 1.2 (2018-10-25)".
  static QString VersionClipboardText();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void HandleAfterShow();
  void Panel_HeaderMouseUp();
  void Label_EmailClick();
  void Label_WebsiteClick();
  void ArrangeControls();

  THeaderPanel* Panel_Header;
  QLabel* Image_Icon;
  QLabel* Label_Title;
  QLabel* Label_Version;
  QLabel* Label_Date;
  QFrame* Bevel_Header;
  QLabel* Label_Author2;
  QLabel* Label_Email2;
  QLabel* Label_Website2;
  QLabel* Label_Author;
  TLinkLabel* Label_Email;
  TLinkLabel* Label_Website;
  // Set while showing, until the window is active with no control focused.
  bool FClearFocusPending = false;
};

}  // namespace vantrel
