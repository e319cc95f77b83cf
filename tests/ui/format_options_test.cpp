// The Format options dialog: opened from the Options menu, it shows the stored encoder
// choices, OK stores what it shows (a run then writes by them), Cancel nothing, and a
// maximum file size it cannot read keeps it open with a word why.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <filesystem>

#include "UiTestSupport.h"
#include "ui/FormMain.h"

namespace vantrel::uitest {
namespace {

class FormatOptionsTest : public TWindowTest {
 public:
  // The dialog the command opened, once it shows.
  QDialog* OpenDialog() {
    Action("ActionFormatOptions")->trigger();
    QDialog* dialog = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          dialog = Form->findChild<QDialog*>(QStringLiteral("FormFormatOptions"));
          return dialog && dialog->isVisible();
        },
        5000);
    EXPECT_TRUE(shown);
    return dialog;
  }
  template <class T>
  static T* In(QDialog* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Closes the dialog with a button and waits until it is gone.
  static void Press(QDialog* dialog, const char* button) {
    QPointer<QDialog> watch(dialog);
    In<QPushButton>(dialog, button)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watch || !watch->isVisible(); }, 5000));
  }
};

TEST_F(FormatOptionsTest, ShowsTheStoredChoicesAndOkStoresWhatItShows) {
  Options.JpegProgressive = TJpegProgressive::Never;
  Options.TiffCompression = TTiffCompression::Lzw;
  Options.MaxFileSize = 204800;
  Options.PngCompression = static_cast<TPngCompression>(7);  // a number this program does not know
  MakeForm();
  QDialog* dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
  EXPECT_EQ(In<QComboBox>(dialog, "ComboBox_JpegProgressive")->currentText(), "Never");
  EXPECT_EQ(In<QComboBox>(dialog, "ComboBox_JpegSubsampling")->currentText(), "4:2:0 (smaller files)");
  EXPECT_EQ(In<QComboBox>(dialog, "ComboBox_TiffCompression")->currentText(), "LZW");
  EXPECT_EQ(In<QComboBox>(dialog, "ComboBox_PngCompression")->currentText(), "Fast");
  EXPECT_FALSE(In<QCheckBox>(dialog, "CheckBox_WebPLossless")->isChecked());
  EXPECT_EQ(In<QLineEdit>(dialog, "Edit_MaxFileSize")->text(), "200K");

  In<QComboBox>(dialog, "ComboBox_JpegProgressive")->setCurrentIndex(1);
  In<QComboBox>(dialog, "ComboBox_JpegSubsampling")->setCurrentIndex(1);
  In<QComboBox>(dialog, "ComboBox_PngCompression")->setCurrentIndex(1);
  In<QComboBox>(dialog, "ComboBox_TiffCompression")->setCurrentIndex(2);
  In<QCheckBox>(dialog, "CheckBox_WebPLossless")->setChecked(true);
  In<QLineEdit>(dialog, "Edit_MaxFileSize")->setText("1.5M");
  Press(dialog, "Button_Ok");
  Form->close();
  EXPECT_EQ(Options.JpegProgressive, TJpegProgressive::Always);
  EXPECT_EQ(Options.JpegSubsampling, TJpegSubsampling::Yuv444);
  EXPECT_EQ(Options.PngCompression, TPngCompression::Small);
  EXPECT_EQ(Options.TiffCompression, TTiffCompression::Deflate);
  EXPECT_TRUE(Options.WebPLossless);
  EXPECT_EQ(Options.MaxFileSize, 1572864);
}

TEST_F(FormatOptionsTest, CancelKeepsTheChoicesAndAnUnreadableSizeKeepsTheDialogOpen) {
  Options.MaxFileSize = 300000;
  MakeForm();
  QDialog* dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  In<QComboBox>(dialog, "ComboBox_TiffCompression")->setCurrentIndex(1);
  In<QLineEdit>(dialog, "Edit_MaxFileSize")->setText("big");
  In<QPushButton>(dialog, "Button_Ok")->click();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(In<QLabel>(dialog, "Label_MaxFileSizeError")->isVisible());
  EXPECT_EQ(In<QLabel>(dialog, "Label_MaxFileSizeError")->text(), "Not a size: write 200K, 1.5M, or 0 for none.");
  // Typing again takes the word away.
  In<QLineEdit>(dialog, "Edit_MaxFileSize")->setText("");
  EXPECT_FALSE(In<QLabel>(dialog, "Label_MaxFileSizeError")->isVisible());
  Press(dialog, "Button_Cancel");
  Form->close();
  EXPECT_EQ(Options.TiffCompression, TTiffCompression::None);
  EXPECT_EQ(Options.MaxFileSize, 300000);
}

// The choices reach the run: with a maximum file size, the window's outputs fit in it.
TEST_F(FormatOptionsTest, ARunWritesByTheChoices) {
  TScratchFolder folder;
  const QString source = folder.Image("big.png", 400, 300);
  UseSmallOutputs(false);
  Options.TargetWidth = 100;
  Options.TargetHeight = 100;
  Options.PercentageSize = true;
  Options.OutputFormat = 4;  // JPEG
  MakeForm();
  QDialog* dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  In<QLineEdit>(dialog, "Edit_MaxFileSize")->setText("2K");
  Press(dialog, "Button_Ok");
  Form->AddPath(source);
  ASSERT_TRUE(RunToEnd());
  const std::string output = folder.Path("out/big.jpg").toStdString();
  ASSERT_TRUE(std::filesystem::exists(output));
  EXPECT_LE(std::filesystem::file_size(output), 2048u);
  EXPECT_EQ(States(), std::vector<int>{itsProcessed});
}

}  // namespace
}  // namespace vantrel::uitest
