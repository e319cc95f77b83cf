// The Presets menu: saving the panel's options, managing the stored presets, and runs that
// write the outputs of the checked presets beside the panel's.
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <optional>

#include "settings/Presets.h"
#include "settings/StorageFolder.h"

#include "UiTestSupport.h"

namespace vantrel::uitest {
namespace {

// Drives the Presets menu through the real window and checks the menu, the stored files and the
// pictures written. The setup points the global storage folder at a scratch folder before a test
// makes its form, and the teardown puts the former one back. SavePreset fills the panel and
// triggers the save action, while AnswerNames supplies the names its dialog would ask for. Message
// boxes are answered from Boxes.Answers and recorded in Boxes.Shown, which tests clear when they
// want to count afresh.
class PresetsMenuTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    UseSmallOutputs(true);
    Options.ProcessInParallel = false;
    FFormerStorage = StorageFolder;
    StorageFolder = Folder.Path("settings/").toStdString();  // the presets are the test's own
  }
  // The storage folder is put back only after the base teardown, so anything done there still sees
  // the test's own folder and not the former one.
  void TearDown() override {
    TWindowTest::TearDown();
    StorageFolder = FFormerStorage;
  }
  // The names the save dialog is answered with, in turn.
  void AnswerNames(std::vector<QString> names) {
    // Shared, so that all copies of the handler take names from one queue: a name used through one
    // copy is gone for the others too.
    auto queue = std::make_shared<std::vector<QString>>(std::move(names));
    TDialogHandler handler;
    handler.AskText = [queue, this](const QString&, const QString& label, const QString&) -> std::optional<QString> {
      Labels.push_back(label);
      // A question beyond the scripted names gets no text, and front() is never called on an empty
      // queue.
      if (queue->empty()) return std::nullopt;
      const QString name = queue->front();
      queue->erase(queue->begin());
      return name;
    };
    // RunDialog is copied as it is now. A test that runs a dialog must set RunDialog first and
    // call AnswerNames afterwards, or the handler keeps the former function.
    handler.RunDialog = RunDialog;
    SetDialogHandler(handler);
  }
  // Saves the panel, sized width x width with the pattern, as the preset name.
  void SavePreset(const QString& name, int width, const QString& pattern) {
    // The panel keeps these values after the save, so a test that wants other options for the
    // panel's own output must set them again after its last SavePreset.
    Find<QSpinBox>("SpinEdit_Width")->setValue(width);
    Find<QSpinBox>("SpinEdit_Height")->setValue(width);
    Find<QLineEdit>("Edit_Pattern")->setText(pattern);
    // The answer must be in place before the trigger, because the name is asked for while the
    // action runs.
    AnswerNames({name});
    Action("ActionSavePreset")->trigger();
  }
  // Separators are left out; the texts keep their "&", so a comparison also checks the letter each
  // entry is given.
  QStringList PresetEntries() const {
    QStringList entries;
    for (QAction* action : Find<QMenu>("MI_Presets")->actions())
      if (!action->isSeparator()) entries << action->text();
    return entries;
  }
  std::string PresetFile(const std::string& name) { return Folder.Path("settings/Presets/").toStdString() + name + ".ini"; }

  TScratchFolder Folder;
  std::vector<QString> Labels;
  std::function<int(QDialog&)> RunDialog;

 private:
  std::string FFormerStorage;
};

TEST_F(PresetsMenuTest, SavedPresetsAreListedCheckedAndRunBesideThePanel) {
  MakeForm();
  EXPECT_EQ(PresetEntries(), (QStringList{"&Save current options as preset…", "&Manage presets…", "(&no presets)"}));
  EXPECT_FALSE(Action("ActionNoPresets")->isEnabled());
  SavePreset(QStringLiteral("Web 16"), 16, QStringLiteral("web/%FILE%"));
  SavePreset(QStringLiteral("Thumb 8"), 8, QStringLiteral("thumbs/%FILE%"));
  EXPECT_EQ(Labels, (std::vector<QString>{"Name of the preset:", "Name of the preset:"}));
  EXPECT_TRUE(std::filesystem::is_regular_file(PresetFile("Web 16")));
  EXPECT_TRUE(std::filesystem::is_regular_file(PresetFile("Thumb 8")));
  // In name order, each with a letter of its own.
  EXPECT_EQ(PresetEntries(),
            (QStringList{"&Save current options as preset…", "&Manage presets…", "&Thumb 8", "&Web 16"}));
  EXPECT_TRUE(Find<QAction>("ActionPreset_Web 16")->isCheckable());
  EXPECT_FALSE(Find<QAction>("ActionPreset_Web 16")->isChecked());

  // The same name again asks before it replaces.
  Boxes.Answers = {QMessageBox::No};
  // The answer No keeps the stored preset at 16, although the panel now reads 30.
  SavePreset(QStringLiteral("Web 16"), 30, QStringLiteral("web/%FILE%"));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Text, "A preset \"Web 16\" exists already. Replace it?");
  // A store of its own reads the preset back from the folder, so this checks the file and not what
  // the window remembers.
  EXPECT_EQ(TPresetStore(Folder.Path("settings/Presets/").toStdString()).Load("Web 16").TargetWidth, 16);

  // The panel's own output, and those of both presets, each from one decode of the file.
  Find<QSpinBox>("SpinEdit_Width")->setValue(20);
  Find<QSpinBox>("SpinEdit_Height")->setValue(20);
  Find<QLineEdit>("Edit_Pattern")->setText(QStringLiteral("out/%FILE%"));
  Find<QAction>("ActionPreset_Web 16")->setChecked(true);
  Find<QAction>("ActionPreset_Thumb 8")->setChecked(true);
  Form->AddPaths(QStringList{Folder.Image("in/a.png", 40, 30), Folder.Image("in/b.png", 40, 30)});
  // Drops the question about replacing, so that the count below is that of the run alone.
  Boxes.Shown.clear();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsProcessed}));
  for (const char* file : {"a.png", "b.png"}) {
    // Each output fits its square box and keeps the 4:3 shape: 40 x 30 in 20 x 20 is scaled by 0.5
    // to 20 x 15, in 16 x 16 by 0.4 to 16 x 12, and in 8 x 8 by 0.2 to 8 x 6.
    EXPECT_EQ(QImage(Folder.Path("in/out/") + file).size(), QSize(20, 15)) << file;
    EXPECT_EQ(QImage(Folder.Path("in/web/") + file).size(), QSize(16, 12)) << file;
    EXPECT_EQ(QImage(Folder.Path("in/thumbs/") + file).size(), QSize(8, 6)) << file;
  }
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  // The summary counts outputs, not list entries: two sources times three outputs, the panel's and
  // two presets', make 6.
  EXPECT_EQ(Boxes.Shown[0].Text, "Finished processing images.\r\n\r\n6 file(s) processed.");

  // The checked presets are kept with the settings, and come back checked.
  Form->close();
  // Closing the form writes the names into Options, in name order and each ended by a slash; the
  // next form reads its ticks from there.
  EXPECT_EQ(Options.CheckedPresets, "Thumb 8/Web 16/");
  Form.reset();
  MakeForm();
  EXPECT_TRUE(Find<QAction>("ActionPreset_Web 16")->isChecked());
  EXPECT_TRUE(Find<QAction>("ActionPreset_Thumb 8")->isChecked());
}

TEST_F(PresetsMenuTest, ARecursiveScanPassesOverTheCheckedPresetsOutputFolders) {
  MakeForm();
  SavePreset(QStringLiteral("Small"), 16, QStringLiteral("Small/%FILE%"));
  // Set after SavePreset, which left the preset's own pattern in the panel; otherwise both would
  // write to "Small".
  Find<QLineEdit>("Edit_Pattern")->setText(QStringLiteral("Resized/%FILE%"));
  Action("ActionScanRecursively")->setChecked(true);
  const QString a = Folder.Image("in/a.png");
  Folder.Image("in/Small/a.png");  // the preset's output of a run before
  Folder.Image("in/Resized/a.png");
  Boxes.Shown.clear();
  // Unchecked, the preset writes nothing: its folder is one as any other.
  Form->AddPath(Folder.Path("in"));
  const QString small = Folder.Path("in/Small/a.png");
  // Only "Resized", the panel's output folder, is passed over here.
  EXPECT_EQ(ListTexts(), (QStringList{a, small}));
  // The message comes after AddPath has returned, so the test waits for it before it changes the
  // tick.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes.Shown.size() == 1; }, 5000));
  Find<QAction>("ActionPreset_Small")->setChecked(true);
  Form->AddPath(Folder.Path("in"));
  // The second scan adds a.png once more, as the list takes a path twice, but no longer the
  // picture in "Small".
  EXPECT_EQ(ListTexts(), (QStringList{a, small, a}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes.Shown.size() == 2; }, 5000));
  EXPECT_EQ(Boxes.Shown.back().Text.toStdString(),
            "2 folder(s) named \"Resized\", \"Small\" were not scanned: the output file name pattern writes its "
            "files there.");
}

TEST_F(PresetsMenuTest, OutputsThatWouldShareTheirNamesKeepTheRunFromStarting) {
  MakeForm();
  SavePreset(QStringLiteral("Same"), 16, QStringLiteral("out/%FILE%"));
  Find<QAction>("ActionPreset_Same")->setChecked(true);
  // The panel still has the preset's pattern. Only the widths differ, 20 and 16, and the pattern
  // does not contain them, so both outputs of a.png would be in/out/a.png.
  Find<QSpinBox>("SpinEdit_Width")->setValue(20);
  Form->AddPaths(QStringList{Folder.Image("in/a.png", 40, 30)});
  Action("ActionProcessImages")->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Error);
  EXPECT_NE(Boxes.Shown[0].Text.toStdString().find("would give their files the same names"), std::string::npos)
      << Boxes.Shown[0].Text.toStdString();
  EXPECT_FALSE(Form->IsProcessing());
  // The conflict is found before anything is written: not even the output folder is made.
  EXPECT_FALSE(std::filesystem::exists(Folder.Path("in/out").toStdString()));
  // With the width in the pattern they are apart.
  Boxes.Answers = {QMessageBox::Yes};
  // This also puts the new pattern into the panel, so both outputs carry their width: a-20.png and
  // a-16.png. The preset stays checked when it is replaced.
  SavePreset(QStringLiteral("Same"), 16, QStringLiteral("out/%FILE%-%TWIDTH%"));
  Find<QSpinBox>("SpinEdit_Width")->setValue(20);
  Find<QSpinBox>("SpinEdit_Height")->setValue(20);
  Boxes.Shown.clear();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(QImage(Folder.Path("in/out/a-20.png")).size(), QSize(20, 15));
  EXPECT_EQ(QImage(Folder.Path("in/out/a-16.png")).size(), QSize(16, 12));
}

TEST_F(PresetsMenuTest, ManagePresetsRenamesAndDeletes) {
  MakeForm();
  SavePreset(QStringLiteral("Web"), 16, QStringLiteral("web/%FILE%"));
  SavePreset(QStringLiteral("Thumb"), 8, QStringLiteral("thumbs/%FILE%"));
  Find<QAction>("ActionPreset_Web")->setChecked(true);
  // Runs in place of the dialog's own loop while the manage action is being triggered, and works
  // its buttons as a user would.
  RunDialog = [this](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("LB_Presets"));
    EXPECT_NE(list, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so a missing list is reported
    // above and left here by hand.
    if (!list) return 0;
    EXPECT_EQ(list->count(), 2);
    EXPECT_FALSE(list->accessibleName().isEmpty());
    list->setCurrentRow(1);  // "Web"
    dialog.findChild<QPushButton*>(QStringLiteral("Button_Rename"))->click();
    // The renamed preset still sorts after "Thumb", so row 0 is the one to delete.
    list->setCurrentRow(0);  // "Thumb"
    Boxes.Answers = {QMessageBox::Yes};
    dialog.findChild<QPushButton*>(QStringLiteral("Button_Delete"))->click();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Web 1600");
    dialog.findChild<QPushButton*>(QStringLiteral("Button_Close"))->click();
    return dialog.result();
  };
  // Called only now, so that the handler takes over the RunDialog set above; the one name answers
  // the rename.
  AnswerNames({QStringLiteral("Web 1600")});
  Action("ActionManagePresets")->trigger();
  EXPECT_EQ(Labels.back(), "New name of the preset \"Web\":");
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Text, "Delete the preset \"Thumb\"?");
  EXPECT_EQ(PresetEntries(), (QStringList{"&Save current options as preset…", "&Manage presets…", "&Web 1600"}));
  EXPECT_FALSE(std::filesystem::exists(PresetFile("Web")));
  EXPECT_FALSE(std::filesystem::exists(PresetFile("Thumb")));
  EXPECT_TRUE(std::filesystem::exists(PresetFile("Web 1600")));
  EXPECT_FALSE(Find<QAction>("ActionPreset_Web 1600")->isChecked());  // a renamed preset is checked anew
}

}  // namespace
}  // namespace vantrel::uitest
