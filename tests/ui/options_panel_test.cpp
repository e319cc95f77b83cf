// The options panel: settings in and out, the size labels, the lists, the colour box, the
// pattern's tag menu and folder button, the format warning.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <QClipboard>

#include "UiTestSupport.h"
#include "core/ImageFormats.h"
#include "ui/ColorBox.h"

namespace vantrel::uitest {
namespace {

// Drives the options column of the real form and checks what passes between its controls and the
// shared Options settings. Values go into Options before MakeForm builds the form from them; the
// tests then read or operate widgets and commands, found by object name. Closing the form writes
// the controls back, so Options and any saved file are checked only after Form->close(). Folder
// and colour dialogs are answered by handlers set in the test, and message boxes are read from
// Boxes.Shown. The layout test near the end measures geometry instead and needs the form on
// screen.
class OptionsPanelTest : public TWindowTest {};

// Sizes outside the range move to its nearest end (0 becomes 1, 20000 becomes 10000), while a fit
// or format number that the list lacks falls back to the first entry. The corrected value is also
// what gets stored, so a bad setting does not survive one start and close.
TEST_F(OptionsPanelTest, StoredValuesAreShownWithinTheListsAndStoredBackAsShown) {
  // One round trip: Store changes the settings, Shown looks at the form built from them, and
  // StoredBack looks at the settings after the form has closed.
  struct TCase {
    const char* Name;
    std::function<void(TSettings&)> Store;
    // Gets the fixture as an argument because the lambdas in the table capture nothing and still
    // need Find.
    std::function<void(OptionsPanelTest&)> Shown;
    std::function<void(const TSettings&)> StoredBack;
  };
  const TCase cases[] = {
      {"width 0", [](TSettings& s) { s.TargetWidth = 0; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QSpinBox>("SpinEdit_Width")->value(), 1); },
       [](const TSettings& s) { EXPECT_EQ(s.TargetWidth, 1); }},
      {"height 20000", [](TSettings& s) { s.TargetHeight = 20000; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QSpinBox>("SpinEdit_Height")->value(), 10000); },
       [](const TSettings& s) { EXPECT_EQ(s.TargetHeight, 10000); }},
      {"fit 0", [](TSettings& s) { s.ResizeFit = static_cast<TImageFit>(0); },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Fit")->currentText(), "Stretch"); },
       [](const TSettings& s) { EXPECT_EQ(s.ResizeFit, 1); }},
      {"fit 9", [](TSettings& s) { s.ResizeFit = static_cast<TImageFit>(9); },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Fit")->currentText(), "Stretch"); },
       [](const TSettings& s) { EXPECT_EQ(s.ResizeFit, 1); }},
      {"fit 6", [](TSettings& s) { s.ResizeFit = ifInsidePad; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Fit")->currentText(), "Inside and Pad"); },
       [](const TSettings& s) { EXPECT_EQ(s.ResizeFit, 6); }},
      {"format 10", [](TSettings& s) { s.OutputFormat = 10; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Format")->currentText(), "Original"); },
       [](const TSettings& s) { EXPECT_EQ(s.OutputFormat, 0); }},
      {"format 6", [](TSettings& s) { s.OutputFormat = 6; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Format")->currentText(), "WEBP"); },
       [](const TSettings& s) { EXPECT_EQ(s.OutputFormat, 6); }},
      {"format 7", [](TSettings& s) { s.OutputFormat = 7; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Format")->currentText(), "AVIF"); },
       [](const TSettings& s) { EXPECT_EQ(s.OutputFormat, 7); }},
      {"format 9", [](TSettings& s) { s.OutputFormat = 9; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Format")->currentText(), "JXL"); },
       [](const TSettings& s) { EXPECT_EQ(s.OutputFormat, 9); }},
      {"format 8", [](TSettings& s) { s.OutputFormat = 8; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Format")->currentText(), "HEIC"); },
       [](const TSettings& s) { EXPECT_EQ(s.OutputFormat, 8); }},
      {"format 4", [](TSettings& s) { s.OutputFormat = 4; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_Format")->currentText(), "JPG"); },
       [](const TSettings& s) { EXPECT_EQ(s.OutputFormat, 4); }},
      {"quality 11", [](TSettings& s) { s.JpegQuality = 11; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_JpegQuality")->currentText(), "10 (Best)"); },
       [](const TSettings& s) { EXPECT_EQ(s.JpegQuality, 10); }},
      {"quality 0", [](TSettings& s) { s.JpegQuality = 0; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_JpegQuality")->currentText(), "0 (Worst)"); },
       [](const TSettings& s) { EXPECT_EQ(s.JpegQuality, 0); }},
      // A fine quality (vantrel-batch --jpeg-quality) is shown, not listed, and kept as it is.
      {"fine quality 85",
       [](TSettings& s) {
         // Both qualities are set to show which one wins: the box must show the 85, while the
         // level 3 waits underneath and must come back unchanged.
         s.JpegQualityPercent = 85;
         s.JpegQuality = 3;
       },
       [](OptionsPanelTest& t) {
         auto* box = t.Find<QComboBox>("ComboBox_JpegQuality");
         // Index -1 means that no entry is selected, and only then does a QComboBox show its
         // placeholder text.
         EXPECT_EQ(box->currentIndex(), -1);
         EXPECT_EQ(box->placeholderText(), "Custom (85)");
         EXPECT_EQ(box->accessibleDescription(), "Custom (85)");
         // The levels 0 to 10 make eleven entries; the fine value must not be added as a twelfth.
         EXPECT_EQ(box->count(), 11);
       },
       [](const TSettings& s) {
         // With no entry selected there is no level to read from the box, so closing must leave
         // both numbers alone and not store a level made from index -1.
         EXPECT_EQ(s.JpegQualityPercent, 85);
         EXPECT_EQ(s.JpegQuality, 3);
       }},
      {"fine quality 101", [](TSettings& s) { s.JpegQualityPercent = 101; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<QComboBox>("ComboBox_JpegQuality")->currentText(), "10 (Best)"); },
       [](const TSettings& s) { EXPECT_EQ(s.JpegQualityPercent, 0); }},
      {"unlisted colour", [](TSettings& s) { s.BackgroundColor = 0x123456; },
       [](OptionsPanelTest& t) {
         // The entry at index 0 stands for any colour outside the list. The box has to remember
         // the value itself, since the entry's text says nothing about it and 0x123456 must be
         // stored back.
         auto* box = t.Find<TColorBox>("ColorBox_Background");
         EXPECT_EQ(box->currentIndex(), 0);
         EXPECT_EQ(box->currentText(), "Custom ...");
       },
       [](const TSettings& s) { EXPECT_EQ(s.BackgroundColor, 0x123456); }},
      {"system colour value", [](TSettings& s) { s.BackgroundColor = static_cast<TColor>(0x8000000F); },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<TColorBox>("ColorBox_Background")->currentIndex(), 0); },
       [](const TSettings& s) { EXPECT_EQ(s.BackgroundColor, static_cast<TColor>(0x8000000F)); }},
      {"none", [](TSettings& s) { s.BackgroundColor = clNone; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<TColorBox>("ColorBox_Background")->currentText(), "None"); },
       [](const TSettings& s) { EXPECT_EQ(s.BackgroundColor, 536870911); }},
      {"listed colour", [](TSettings& s) { s.BackgroundColor = 0xF0CAA6; },
       [](OptionsPanelTest& t) { EXPECT_EQ(t.Find<TColorBox>("ColorBox_Background")->currentText(), "Sky Blue"); },
       [](const TSettings& s) { EXPECT_EQ(s.BackgroundColor, 0xF0CAA6); }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Starts each row from the defaults. Without this, the level 3 of the "fine quality 85" row
    // would still be set when the "fine quality 101" row expects "10 (Best)".
    Options = TSettings();
    test.Store(Options);
    MakeForm();
    test.Shown(*this);
    Form->close();
    test.StoredBack(Options);
  }
}

// The fine percentage takes precedence while it is set, so choosing a level has to reset it to 0
// or the choice would have no effect. The list runs downwards from 10, so index 2 is level 10 - 2
// = 8.
TEST_F(OptionsPanelTest, ChoosingALevelEndsAFineQuality) {
  Options.JpegQualityPercent = 85;
  MakeForm();
  auto* box = Find<QComboBox>("ComboBox_JpegQuality");
  box->setCurrentIndex(2);  // 8
  // The description only stood in for the missing entry text; left in place, a screen reader would
  // still announce "Custom (85)".
  EXPECT_EQ(box->accessibleDescription(), "");
  EXPECT_EQ(box->width(), 96);
  Form->close();
  EXPECT_EQ(Options.JpegQuality, 8);
  EXPECT_EQ(Options.JpegQualityPercent, 0);
}

// Pins texts, numbers and order together, because other tests choose entries and tag commands by
// position. A changed order breaks those tests too.
TEST_F(OptionsPanelTest, ListsCarryTheirNumbersInOrder) {
  MakeForm();
  // Reads the number attached to each entry, not its position. The two differ for the fit, whose
  // numbers start at 1: index 6 carries 7. The format numbers start at 0 and equal their index.
  auto numbers = [](QComboBox* box) {
    std::vector<int> values;
    for (int i = 0; i < box->count(); ++i) values.push_back(box->itemData(i).toInt());
    return values;
  };
  auto texts = [](QComboBox* box) {
    QStringList values;
    for (int i = 0; i < box->count(); ++i) values << box->itemText(i);
    return values;
  };
  EXPECT_EQ(texts(Find<QComboBox>("ComboBox_Fit")),
            (QStringList{"Stretch", "Width", "Height", "Inside", "Outside", "Inside and Pad", "Outside and Crop"}));
  EXPECT_EQ(numbers(Find<QComboBox>("ComboBox_Fit")), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(texts(Find<QComboBox>("ComboBox_Format")),
            (QStringList{"Original", "BMP", "GIF", "PNG", "JPG", "TIF", "WEBP", "AVIF", "HEIC", "JXL"}));
  EXPECT_EQ(numbers(Find<QComboBox>("ComboBox_Format")), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(texts(Find<QComboBox>("ComboBox_JpegQuality")),
            (QStringList{"10 (Best)", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0 (Worst)"}));
  QStringList colours;
  auto* colourBox = Find<QComboBox>("ColorBox_Background");
  for (int i = 0; i < colourBox->count(); ++i) colours << colourBox->itemText(i);
  EXPECT_EQ(colours,
            (QStringList{"Custom ...", "Black",       "Maroon",   "Green", "Olive",       "Navy", "Purple",  "Teal",
                         "Gray",       "Silver",      "Red",      "Lime",  "Yellow",      "Blue", "Fuchsia", "Aqua",
                         "White",      "Money Green", "Sky Blue", "Cream", "Medium Gray", "None"}));
  QStringList tags;
  for (QAction* item : Find<QMenu>("PopupMenu_Tags")->actions()) tags << item->text();
  // Stops the test on a wrong count, since the lines below index into the list. The tag test
  // relies on this order as well, taking entry 0 for %FILE% and entry 3 for %WIDTH%.
  ASSERT_EQ(tags.size(), 9);
  EXPECT_EQ(tags[0], "&File name (%FILE%)");
  EXPECT_EQ(tags[7], "&Counter (%COUNTER%)");
  EXPECT_EQ(tags[8], "&Subfolder (%SUBDIR%)");
}

// Switching the unit converts nothing: 100 pixels become 100 percent and the number in the field
// stays. The switch is made once through the box and once through the command, so each has to
// carry the other along.
TEST_F(OptionsPanelTest, PercentageSwitchesOnlyTheLabels) {
  Options.TargetWidth = 100;
  Options.TargetHeight = 100;
  MakeForm();
  EXPECT_EQ(Find<QLabel>("Label_Width")->text(), "Width (px):");
  EXPECT_EQ(Find<QLabel>("Label_Height")->text(), "Height (px):");
  QTest::mouseClick(Find<QCheckBox>("CheckBox_PercentageSize"), Qt::LeftButton);
  EXPECT_TRUE(Action("ActionPercentageSize")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox_PercentageSize")->isChecked());
  EXPECT_EQ(Find<QLabel>("Label_Width")->text(), "Width (%):");
  EXPECT_EQ(Find<QLabel>("Label_Height")->text(), "Height (%):");
  EXPECT_EQ(Find<QSpinBox>("SpinEdit_Width")->value(), 100);
  EXPECT_EQ(Find<QSpinBox>("SpinEdit_Height")->value(), 100);
  Action("ActionPercentageSize")->trigger();
  EXPECT_FALSE(Find<QCheckBox>("CheckBox_PercentageSize")->isChecked());
  EXPECT_EQ(Find<QLabel>("Label_Width")->text(), "Width (px):");
}

// A screen reader ticks a box through its Toggle action (QAbstractButton::toggle, no click);
// code sets it with setChecked: either way the box's state drives its command.
TEST_F(OptionsPanelTest, BoxChangedWithoutAClickDrivesItsCommand) {
  // Three ways to flip the box that send it no mouse event. A command connected only to the box's
  // clicked signal would miss them.
  const std::pair<const char*, std::function<void(QCheckBox&)>> ways[] = {
      {"setChecked", [](QCheckBox& box) { box.setChecked(!box.isChecked()); }},
      {"toggle", [](QCheckBox& box) { box.toggle(); }},
      {"accessible Toggle action",
       [](QCheckBox& box) {
         QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
         // A failed ASSERT leaves only this lambda, not the test; the checks after the call then
         // fail too, because the box has not changed.
         ASSERT_NE(accessible, nullptr);
         ASSERT_NE(accessible->actionInterface(), nullptr);
         ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
         accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
       }},
  };
  for (const auto& [way, change] : ways) {
    SCOPED_TRACE(way);
    Options = TSettings();
    // Set explicitly so that one flip ends in the checked state, whatever the defaults are.
    Options.PercentageSize = false;
    Options.NoUpscale = false;
    MakeForm();
    auto* percentage = Find<QCheckBox>("CheckBox_PercentageSize");
    // Created after MakeForm, because the action belongs to the new form, and before the first
    // change, so that it sees every trigger.
    QSignalSpy triggered(Action("ActionPercentageSize"), &QAction::triggered);
    change(*percentage);
    // Exactly one: box and command update each other, and an update coming back from the command
    // must not trigger it a second time.
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(Action("ActionPercentageSize")->isChecked());
    EXPECT_TRUE(percentage->isChecked());
    EXPECT_EQ(Find<QLabel>("Label_Width")->text(), "Width (%):");
    EXPECT_EQ(Find<QLabel>("Label_Height")->text(), "Height (%):");
    change(*Find<QCheckBox>("CheckBox_NoUpscale"));
    EXPECT_TRUE(Action("ActionNoUpscale")->isChecked());
    TSettings stored;
    // Copies the controls into a separate object without closing the form, which is still needed
    // for the change back.
    Form->CopyControlsToSettings(stored);
    EXPECT_TRUE(stored.PercentageSize);
    EXPECT_TRUE(stored.NoUpscale);
    // And back, once each.
    change(*percentage);
    // The spy keeps counting from the first change, so one more trigger makes two.
    EXPECT_EQ(triggered.count(), 2);
    EXPECT_FALSE(Action("ActionPercentageSize")->isChecked());
    EXPECT_EQ(Find<QLabel>("Label_Width")->text(), "Width (px):");
  }
}

// A disabled command ignores the change, so the box must return to the command's state. Otherwise
// it would show a tick that neither the labels nor the command follow.
TEST_F(OptionsPanelTest, ADisabledCommandKeepsItsBoxAsItIs) {
  MakeForm();
  auto* box = Find<QCheckBox>("CheckBox_PercentageSize");
  Action("ActionPercentageSize")->setEnabled(false);
  box->setChecked(true);
  EXPECT_FALSE(Action("ActionPercentageSize")->isChecked());
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(Find<QLabel>("Label_Width")->text(), "Width (px):");
}

// Translations are longer than the designed English: the labels take what their text needs.
TEST_F(OptionsPanelTest, FormatAndQualityLabelsShowTheirWholeText) {
  MakeForm();
  Form->show();
  auto* panel = Find<QWidget>("Panel_Options");
  auto* format = Find<QLabel>("Label_OutputFormat");
  auto* quality = Find<QLabel>("Label_JpegQuality");
  auto* qualityBox = Find<QComboBox>("ComboBox_JpegQuality");
  // As designed: each label over its box.
  panel->layout()->activate();
  EXPECT_EQ(quality->x(), qualityBox->x());
  EXPECT_EQ(format->x(), Find<QComboBox>("ComboBox_Format")->x());
  // First only the format label is long, then only the quality label, then both at once, when they
  // compete for the same width.
  const std::pair<QString, QString> texts[] = {
      {"Output format of the converted pictures:", "JPEG Quality:"},
      {"Output format:", "Compression quality of the JPEG pictures:"},
      {"Format of every converted output file:", "Compression quality of the JPEG pictures:"},
  };
  for (const auto& [formatText, qualityText] : texts) {
    SCOPED_TRACE(formatText.toStdString() + " / " + qualityText.toStdString());
    format->setText(formatText);
    quality->setText(qualityText);
    // A translation is there before the window sizes itself; texts set afterwards need the room.
    Form->resize(Form->width(), 800);
    // A wrapped label gets taller as it gets narrower, so the needed height depends on the panel's
    // width. The resize reaches the panel through events, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->height() >= panel->heightForWidth(panel->width()); }));
    panel->layout()->activate();
    for (QLabel* label : {format, quality}) {
      EXPECT_GE(label->width(), label->minimumSizeHint().width());
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "lines cut off";
      // QRect::right() is the last column inside the rectangle, x + width - 1, so the panel's own
      // last column is width() - 1.
      EXPECT_LE(label->geometry().right(), panel->width() - 1) << "past the options column";
      EXPECT_LE(label->geometry().bottom(), qualityBox->y()) << "over the boxes";
    }
    EXPECT_LE(format->geometry().right(), quality->x());
  }
}

// The selection starts at 2 and covers the three characters "abc". %WIDTH% has seven characters,
// so the caret ends behind it at 2 + 7 = 9. Moving the caret to 0 drops any selection, and the six
// characters of %FILE% then leave it at 6.
TEST_F(OptionsPanelTest, TagReplacesTheSelectionOrGoesToTheCaret) {
  MakeForm();
  auto* pattern = Find<QLineEdit>("Edit_Pattern");
  QAction* width = Find<QMenu>("PopupMenu_Tags")->actions().at(3);
  pattern->setText("x_abc_y");
  pattern->setSelection(2, 3);
  width->trigger();
  EXPECT_EQ(pattern->text(), "x_%WIDTH%_y");
  EXPECT_EQ(pattern->cursorPosition(), 9);
  pattern->setCursorPosition(0);
  Find<QMenu>("PopupMenu_Tags")->actions().at(0)->trigger();
  EXPECT_EQ(pattern->text(), "%FILE%x_%WIDTH%_y");
  EXPECT_EQ(pattern->cursorPosition(), 6);
}

// Only the folder part of the pattern is replaced; the file name part keeps its tags and its
// additions such as "_small".
TEST_F(OptionsPanelTest, FolderButtonPutsTheFolderBeforeTheFileNamePart) {
  struct TCase {
    QString Pattern, Folder, Expected;
  };
  // The rows replace an existing folder, add one where there was none, and combine a backslash in
  // the pattern with a trailing slash on the chosen folder, which must not be doubled.
  const TCase cases[] = {
      {"Resized/%FILE%", "/data/Out", "/data/Out/%FILE%"},
      {"%FILE%", "/data/Out", "/data/Out/%FILE%"},
      {"Resized\\%FILE%_small", "/data/Out/", "/data/Out/%FILE%_small"},
  };
  QString chosen;
  TDialogHandler dialogs;
  // Captures chosen by reference, so each row changes the answer without setting a new handler.
  dialogs.SelectFolder = [&](const QString&) -> std::optional<QString> { return chosen; };
  SetDialogHandler(dialogs);
  MakeForm();
  EXPECT_EQ(Find<QLineEdit>("Edit_Pattern")->text(), "Resized/%FILE%");  // the default
  for (const TCase& test : cases) {
    Find<QLineEdit>("Edit_Pattern")->setText(test.Pattern);
    chosen = test.Folder;
    QTest::mouseClick(Find<QToolButton>("SpeedButton_SelectFolder"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>("Edit_Pattern")->text(), test.Expected) << test.Pattern.toStdString();
  }
  // An empty optional is a cancelled dialog: the pattern must stay as the last row left it.
  dialogs.SelectFolder = [](const QString&) -> std::optional<QString> { return std::nullopt; };
  SetDialogHandler(dialogs);
  QTest::mouseClick(Find<QToolButton>("SpeedButton_SelectFolder"), Qt::LeftButton);
  EXPECT_EQ(Find<QLineEdit>("Edit_Pattern")->text(), "/data/Out/%FILE%_small");
}

// Asks isHidden() and not isVisible(), because the form is never shown here: isVisible() would be
// false for every child, while isHidden() tells whether the button itself was hidden.
TEST_F(OptionsPanelTest, GifShowsTheWarningButtonAndItsBoxPngHidesIt) {
  MakeForm();
  auto* format = Find<QComboBox>("ComboBox_Format");
  auto* warning = Find<QToolButton>("SpeedButton_FormatWarning");
  EXPECT_TRUE(warning->isHidden());
  format->setCurrentIndex(format->findText("GIF"));
  EXPECT_FALSE(warning->isHidden());
  QTest::mouseClick(warning, Qt::LeftButton);
  std::string gifWarning;
  // The expected text comes from the same function that supplies the warning, so rewording it
  // there does not break this test; only the heading and the blank line are fixed here.
  ASSERT_TRUE(GetImageFormatWarning(ImageFormatGif, gifWarning));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(Boxes.Shown[0].Text.toStdString(), "Selected image format has some limitations!\r\n\r\n" + gifWarning);
  EXPECT_EQ(Boxes.Shown[0].Buttons, QMessageBox::Ok);
  format->setCurrentIndex(format->findText("PNG"));
  EXPECT_TRUE(warning->isHidden());
}

TEST_F(OptionsPanelTest, CustomColourEntryOpensThePickerAndKeepsItsChoice) {
  // The picker's answer, read through the reference when the picker is asked, so it can be changed
  // between the two choices.
  std::optional<QColor> answer = QColor(0x12, 0x34, 0x56);
  int asked = 0;
  TDialogHandler dialogs;
  dialogs.PickColor = [&](const QColor&) {
    ++asked;
    return answer;
  };
  SetDialogHandler(dialogs);
  Options.BackgroundColor = 0x0000FF;  // Red
  MakeForm();
  auto* box = Find<TColorBox>("ColorBox_Background");
  EXPECT_EQ(box->currentText(), "Red");
  answer = std::nullopt;  // cancelled: the choice stays
  box->setCurrentIndex(0);
  // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test has
  // to send it itself.
  emit box->activated(0);
  EXPECT_EQ(box->currentText(), "Red");
  answer = QColor(0x12, 0x34, 0x56);
  box->setCurrentIndex(0);
  emit box->activated(0);
  // One for the cancelled choice and one for the accepted one; setting the index from code must
  // not open the picker.
  EXPECT_EQ(asked, 2);
  // A colour number holds red in its lowest byte and blue in its highest, so red 0x12, green 0x34
  // and blue 0x56 give 0x563412. For the same reason 0x0000FF is Red above.
  EXPECT_EQ(box->Selected(), 0x563412);
  Form->close();
  EXPECT_EQ(Options.BackgroundColor, 0x563412);
}

// Takes the settings the whole way: controls, Options, file, a fresh TSettings, and a second form.
TEST_F(OptionsPanelTest, SettingsWrittenAtCloseAreShownAtTheNextStart) {
  TScratchFolder folder;
  const std::string file = folder.Path("Settings.ini").toStdString();
  MakeForm();
  Find<QSpinBox>("SpinEdit_Width")->setValue(640);
  Find<QSpinBox>("SpinEdit_Height")->setValue(480);
  Find<QLineEdit>("Edit_Pattern")->setText("small/%FILE%_%WIDTH%");
  Find<QComboBox>("ComboBox_Format")->setCurrentIndex(3);       // PNG
  Find<QComboBox>("ComboBox_Fit")->setCurrentIndex(6);          // Outside and Crop
  Find<QComboBox>("ComboBox_JpegQuality")->setCurrentIndex(2);  // 8
  // Each trigger flips its command from the default. ActionKeepLocation has to come before
  // ActionKeepMetadata: turning the metadata off disables the location command, and a disabled
  // QAction ignores trigger().
  for (const char* name : {"ActionScanRecursively", "ActionKeepModifiedDate", "ActionNoUpscale", "ActionPercentageSize",
                           "ActionShowFinishedMessage", "ActionAutoOrient", "ActionKeepLocation",
                           "ActionKeepMetadata", "ActionKeepAnimation"})
    Action(name)->trigger();
  // Red and green at full and no blue: the list's "Yellow", which is what the second form must
  // show.
  Find<TColorBox>("ColorBox_Background")->SetSelected(0x00FFFF);
  Form->close();
  ASSERT_TRUE(Options.SaveToFile(file));

  // A fresh object, so the changed values below can only have come from the file.
  TSettings next;
  next.LoadFromFile(file);
  EXPECT_EQ(next.TargetWidth, 640);
  EXPECT_EQ(next.OutputFormat, 3);
  // Index 6 was chosen above, and fit numbers start at 1.
  EXPECT_EQ(next.ResizeFit, 7);
  EXPECT_EQ(next.JpegQuality, 8);
  EXPECT_TRUE(next.ScanRecursively);
  EXPECT_FALSE(next.ShowFinishedMessage);
  EXPECT_FALSE(next.AutoOrient);  // both on by default: the trigger turned them off
  EXPECT_FALSE(next.KeepMetadata);
  EXPECT_FALSE(next.KeepLocation);
  EXPECT_FALSE(next.KeepAnimation);
  Options = next;
  MakeForm();
  EXPECT_EQ(Find<QSpinBox>("SpinEdit_Width")->value(), 640);
  EXPECT_EQ(Find<QSpinBox>("SpinEdit_Height")->value(), 480);
  EXPECT_EQ(Find<QLineEdit>("Edit_Pattern")->text(), "small/%FILE%_%WIDTH%");
  EXPECT_EQ(Find<QComboBox>("ComboBox_Format")->currentText(), "PNG");
  EXPECT_EQ(Find<QComboBox>("ComboBox_Fit")->currentText(), "Outside and Crop");
  EXPECT_EQ(Find<QComboBox>("ComboBox_JpegQuality")->currentText(), "8");
  EXPECT_EQ(Find<QComboBox>("ColorBox_Background")->currentText(), "Yellow");
  EXPECT_TRUE(Action("ActionScanRecursively")->isChecked());
  EXPECT_TRUE(Action("ActionKeepModifiedDate")->isChecked());
  EXPECT_FALSE(Action("ActionKeepCreatedDate")->isChecked());
  EXPECT_FALSE(Action("ActionAutoOrient")->isChecked());
  EXPECT_FALSE(Action("ActionKeepMetadata")->isChecked());
  EXPECT_FALSE(Action("ActionKeepLocation")->isChecked());
  EXPECT_FALSE(Action("ActionKeepAnimation")->isChecked());
  // The location is part of the metadata: its command is only open while that is kept.
  EXPECT_FALSE(Action("ActionKeepLocation")->isEnabled());
  // Turning the metadata on and off again shows that the location command follows at once, not
  // only when the form is built.
  Action("ActionKeepMetadata")->trigger();
  EXPECT_TRUE(Action("ActionKeepLocation")->isEnabled());
  Action("ActionKeepMetadata")->trigger();
  EXPECT_FALSE(Action("ActionKeepLocation")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox_NoUpscale")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox_PercentageSize")->isChecked());
  EXPECT_EQ(Find<QLabel>("Label_Width")->text(), "Width (%):");
  EXPECT_FALSE(Action("ActionShowFinishedMessage")->isChecked());
}

TEST_F(OptionsPanelTest, SizeFieldsCopyCutAndPasteWithCtrl) {
  MakeForm();
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto* width = Find<QSpinBox>("SpinEdit_Width");
  auto* height = Find<QSpinBox>("SpinEdit_Height");
  width->setValue(1234);
  width->setFocus();
  width->selectAll();
  QTest::keyClick(width, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "1234");
  height->setFocus();
  // Selecting everything makes the paste replace the old number; otherwise the digits would be
  // inserted into it.
  height->selectAll();
  QTest::keyClick(height, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(height->value(), 1234);
  // Other modifiers may be held too.
  width->setValue(77);
  width->setFocus();
  width->selectAll();
  // Cut with Shift held as well; the next paste, with Alt held, shows that the extra key does not
  // block the command there either.
  QTest::keyClick(width, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "77");
  height->setFocus();
  height->selectAll();
  QTest::keyClick(height, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(height->value(), 77);
}

}  // namespace
}  // namespace vantrel::uitest

namespace vantrel::uitest {
namespace {

// Keeps the window geometry test in a suite of its own; it adds no state to the common fixture.
class WindowLayoutTest : public TWindowTest {};

// The designed width of 594 is split into 272 for the options and 322 for the list. The later
// sizes are all worked out from these numbers.
TEST_F(WindowLayoutTest, DesignedSizeHoldsWithoutOverlapOrClippingAndTheListTakesAResize) {
  MakeForm();
  Form->AddPaths(QStringList{});
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  auto* panel = Find<QWidget>("Panel_Options");
  auto* list = Find<QWidget>("LV_Files");
  EXPECT_EQ(Form->centralWidget()->width(), 594);
  EXPECT_GE(Form->centralWidget()->height(), 418);
  EXPECT_EQ(panel->width(), 272);
  EXPECT_EQ(list->width(), 322);

  // Can be run again after each change of size or content. An ASSERT in it ends only this check,
  // and the test goes on.
  auto checkPanel = [&](const char* when) {
    SCOPED_TRACE(when);
    QList<QWidget*> controls;
    // Takes the direct children only, so the inner parts of spin and combo boxes are not compared
    // with the controls that contain them. Hidden and unnamed children are left out.
    for (QWidget* child : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!child->isHidden() && !child->objectName().isEmpty()) controls << child;
    // A warning button that only appears for some formats must fit too.
    ASSERT_GE(controls.size(), 18);
    for (QWidget* control : controls) {
      EXPECT_TRUE(panel->rect().contains(control->geometry())) << control->objectName().toStdString();
      if (qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control) || qobject_cast<QPushButton*>(control)) {
        // Only controls with a fixed text are measured against their size hint; edit fields and
        // lists may be narrower than their content.
        EXPECT_GE(control->width(), control->sizeHint().width()) << "clipped: " << control->objectName().toStdString();
      }
    }
    for (int i = 0; i < controls.size(); ++i) {
      // Starts at i + 1, so each pair is compared once and no control is compared with itself.
      for (int j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
            << controls[i]->objectName().toStdString() << " overlaps " << controls[j]->objectName().toStdString();
      }
    }
  };
  checkPanel("designed size");
  auto* format = Find<QComboBox>("ComboBox_Format");
  format->setCurrentIndex(format->findText("GIF"));
  checkPanel("with the warning button");

  auto* pattern = Find<QLineEdit>("Edit_Pattern");
  EXPECT_EQ(pattern->width(), 173);
  // Wider, the pattern field takes half of the extra width and the list the rest; the other
  // controls keep their places.
  const QRect fitAt = Find<QWidget>("ComboBox_Fit")->geometry();
  Form->resize(1000, 700);
  // The window grows by 1000 - 594 = 406, and half of that, 203, goes to the options column. The
  // list gets the rest: 1000 - 272 - 203 = 525.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->width() == 1000 - 272 - 203; }, 5000)) << list->width();
  EXPECT_EQ(panel->width(), 272 + 203);
  EXPECT_EQ(pattern->width(), 173 + 203);
  EXPECT_EQ(Find<QWidget>("ComboBox_Fit")->geometry(), fitAt);
  EXPECT_GT(list->height(), 600);
  checkPanel("wider");
  // Past a limit the list takes it all; back at the designed size, all is as designed.
  Form->resize(2400, 700);
  // Half of the extra 2400 - 594 = 1806 would be 903, but the pattern field stops growing at 480
  // extra.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pattern->width() == 173 + 480; }, 5000)) << pattern->width();
  Form->resize(594, Form->height());
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel->width() == 272 && list->width() == 322; }, 5000));
  EXPECT_EQ(pattern->width(), 173);
  // The window keeps its smallest size: the designed height, the options column and a usable list.
  EXPECT_GE(Form->minimumHeight(), 418);
  EXPECT_EQ(Form->minimumWidth(), 272 + 200);
}

TEST_F(OptionsPanelTest, ResamplingCommandsShowAndStoreTheirSettings) {
  MakeForm();
  // A new Settings.ini: the area average, colours weighted by transparency, nothing else.
  EXPECT_TRUE(Action("ActionFilterArea")->isChecked());
  EXPECT_TRUE(Action("ActionAlphaWeighted")->isChecked());
  EXPECT_FALSE(Action("ActionLinearLight")->isChecked());
  EXPECT_FALSE(Action("ActionDraftDecode")->isChecked());
  // One filter at a time.
  Action("ActionFilterNearest")->trigger();
  EXPECT_FALSE(Action("ActionFilterArea")->isChecked());
  Action("ActionFilterMitchell")->trigger();
  EXPECT_FALSE(Action("ActionFilterNearest")->isChecked());
  // Flips all three from the defaults checked above: the weighting goes off, the other two go on.
  for (const char* name : {"ActionAlphaWeighted", "ActionLinearLight", "ActionDraftDecode"}) Action(name)->trigger();
  Form->close();
  EXPECT_EQ(Options.ResampleFilter, rfMitchell);
  EXPECT_FALSE(Options.AlphaWeighted);
  EXPECT_TRUE(Options.LinearLight);
  EXPECT_TRUE(Options.DraftDecode);

  // Built from the Options that the first form wrote at its close, which proves the other
  // direction: stored settings set the commands.
  MakeForm();
  EXPECT_TRUE(Action("ActionFilterMitchell")->isChecked());
  EXPECT_FALSE(Action("ActionAlphaWeighted")->isChecked());
  EXPECT_TRUE(Action("ActionLinearLight")->isChecked());
  EXPECT_TRUE(Action("ActionDraftDecode")->isChecked());
  Form->close();

  // A stored number that names no filter shows, and stores back, the area average.
  Options.ResampleFilter = 17;
  // With no matching filter the group would otherwise have no checked command, and closing would
  // have no choice to store.
  MakeForm();
  EXPECT_TRUE(Action("ActionFilterArea")->isChecked());
  Form->close();
  EXPECT_EQ(Options.ResampleFilter, rfAreaAverage);
}

}  // namespace
}  // namespace vantrel::uitest
