// The window's own colours under a light and a dark desktop palette: the drop hint, the About
// window's header and the colour box's swatches stay readable, also when the palette changes
// while the windows are open.
#include <QLabel>

#include "UiTestSupport.h"
#include "support/DarkPalette.h"
#include "ui/ColorBox.h"
#include "ui/FormAbout.h"
#include "ui/ReadableColors.h"

namespace vantrel::uitest {
namespace {

using testing::DarkPalette;

const QColor Navy(0x00, 0x00, 0x80);

class PaletteTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    Light = QApplication::palette();
  }
  void TearDown() override {
    QApplication::setPalette(Light);
    TWindowTest::TearDown();
  }
  QPalette Light;
};

TEST(ReadableColorsTest, ContrastAndChoice) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Navy, Navy), 1.0, 1e-9);
  EXPECT_EQ(FirstReadableOn(Qt::white, {Navy, Qt::yellow}), Navy);
  EXPECT_EQ(FirstReadableOn(Qt::black, {Navy, Qt::yellow}), QColor(Qt::yellow));
  EXPECT_EQ(FirstReadableOn(Qt::black, {Navy, QColor(1, 1, 1)}), QColor(1, 1, 1)) << "none readable: the last";
}

// Navy on a light window; on a dark one a readable colour of the palette; back and forth while
// the window is open.
TEST_F(PaletteTest, DropHintIsNavyOnLightAndReadableOnDark) {
  MakeForm();
  auto* hint = Find<QLabel>("Label_DragAndDrop");
  auto* panel = Find<QWidget>("Panel_DragAndDrop");
  EXPECT_EQ(hint->palette().color(QPalette::WindowText), Navy);
  const QPalette dark = DarkPalette();
  QApplication::setPalette(dark);
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->palette().color(QPalette::Window), dark.color(QPalette::Window));
  const QColor text = hint->palette().color(QPalette::WindowText);
  EXPECT_GE(ContrastRatio(text, panel->palette().color(QPalette::Window)), ReadableContrast)
      << text.name().toStdString();
  EXPECT_EQ(text, dark.color(QPalette::Link));
  QApplication::setPalette(Light);
  QCoreApplication::processEvents();
  EXPECT_EQ(hint->palette().color(QPalette::WindowText), Navy);
  EXPECT_EQ(panel->palette().color(QPalette::Window), Light.color(QPalette::Window));
  // A window made under the dark palette starts readable.
  QApplication::setPalette(dark);
  Form.reset();
  MakeForm();
  EXPECT_EQ(Find<QLabel>("Label_DragAndDrop")->palette().color(QPalette::WindowText), dark.color(QPalette::Link));
}

// The header has the palette's text-field colours: white and black on the light palette, as
// drawn, and the dark pair on a dark one.
TEST_F(PaletteTest, AboutHeaderFollowsThePalette) {
  for (const QPalette& palette : {Light, DarkPalette()}) {
    QApplication::setPalette(palette);
    TFormAbout about;
    auto* header = about.findChild<QWidget*>(QStringLiteral("Panel_Header"));
    ASSERT_NE(header, nullptr);
    const QImage picture = header->grab().toImage();
    const QColor background = picture.pixelColor(picture.width() - 3, picture.height() - 3);
    EXPECT_EQ(background, palette.color(QPalette::Base));
    for (const char* name : {"Label_Title", "Label_Version", "Label_Date"}) {
      auto* label = about.findChild<QLabel*>(QString::fromLatin1(name));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->palette().color(label->foregroundRole()), palette.color(QPalette::Text)) << name;
    }
  }
  EXPECT_EQ(Light.color(QPalette::Base), QColor(Qt::white)) << "the light palette of these tests";
}

// A swatch's frame is the list's text colour: a black swatch stays framed on a dark list.
TEST_F(PaletteTest, SwatchFramesFollowThePalette) {
  TColorBox box;
  auto frameOf = [&box](int index) {
    const QImage swatch = box.itemIcon(index).pixmap(box.iconSize(), 2.0).toImage();
    return swatch.pixelColor(1, swatch.height() / 2);
  };
  const int black = box.findText(QStringLiteral("Black"));
  ASSERT_GT(black, 0);
  EXPECT_EQ(frameOf(black), Light.color(QPalette::Text));
  const QPalette dark = DarkPalette();
  QApplication::setPalette(dark);
  QCoreApplication::processEvents();
  for (int index : {0, black, box.count() - 1}) {
    EXPECT_EQ(frameOf(index), dark.color(QPalette::Text)) << box.itemText(index).toStdString();
    EXPECT_GE(ContrastRatio(frameOf(index), dark.color(QPalette::Base)), ReadableContrast);
  }
}

}  // namespace
}  // namespace vantrel::uitest
