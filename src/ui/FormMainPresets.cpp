// The Presets menu of the main window: saving the panel's options as a preset, managing the
// stored ones, and the checkable entries whose outputs a run writes beside the panel's.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <optional>

#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "settings/Presets.h"
#include "ui/Dialogs.h"
#include "ui/FormMain.h"
#include "ui/FormMainTexts.h"
#include "ui/FormPresets.h"
#include "ui/MessageBoxes.h"
#include "ui/Mnemonics.h"

namespace vantrel {

// Keeps the Presets menu in step with the stored presets and turns its check marks into extra
// outputs for a run. CreatePresetsMenu makes the fixed entries once; BuildPresetsMenu then remakes
// the preset entries from the store, at creation, after an attempt to save and after a change in
// the manager. The check marks survive as names in FCheckedPresets, because the actions themselves
// are deleted at each rebuild. When a run starts, CheckedPresetOutputs loads the options behind
// the checked entries.
const TResourceString sSavePresetTitle{"fmain.ssavepresettitle", "Save current options as preset"};
const TResourceString sPresetName{"fmain.spresetname", "Name of the preset:"};
const TResourceString sPresetReplace{"fmain.spresetreplace", "A preset \"%s\" exists already. Replace it?"};

namespace {

constexpr char CheckedSeparator = '/';  // no preset's name holds it

// The list has a separator after each name; with one more in front, every name stands between two,
// so only whole names match. In "Web/Print/", "Print" is found as "/Print/" but "Pri" is not. An
// empty list matches nothing.
bool Listed(const std::string& list, const std::string& name) {
  return (CheckedSeparator + list).find(CheckedSeparator + name + CheckedSeparator) != std::string::npos;
}

}  // namespace

void TFormMain::CreatePresetsMenu() {
  ActionSavePreset = NewAction("ActionSavePreset", "Presets", "TFORMMAIN.ACTIONSAVEPRESET.CAPTION");
  ActionManagePresets = NewAction("ActionManagePresets", "Presets", "TFORMMAIN.ACTIONMANAGEPRESETS.CAPTION");
  ActionNoPresets = NewAction("ActionNoPresets", "Presets", "TFORMMAIN.ACTIONNOPRESETS.CAPTION");
  ActionNoPresets->setEnabled(false);
  connect(ActionSavePreset, &QAction::triggered, this, &TFormMain::ActionSavePresetExecute);
  connect(ActionManagePresets, &QAction::triggered, this, &TFormMain::ActionManagePresetsExecute);
  MI_Presets = new QMenu(FormMainText("TFORMMAIN.MI_PRESETS.CAPTION"), this);
  MI_Presets->setObjectName(QStringLiteral("MI_Presets"));
  menuBar()->addMenu(MI_Presets);
  BuildPresetsMenu();
}

// With no entries yet, as on the first build, FCheckedPresets is left alone, so names put there
// beforehand decide the check marks.
void TFormMain::BuildPresetsMenu() {
  // The checked entries as they stand, before the entries go.
  if (!ActionsPreset.isEmpty()) FCheckedPresets = CheckedPresetNames();
  for (QAction* action : ActionsPreset) {
    FActions.removeOne(action);
    delete action;
  }
  // The pointers dangle after the deletes, and CheckedPresetNames walks this list again at the
  // end.
  ActionsPreset.clear();
  MI_Presets->clear();
  MI_Presets->addAction(ActionSavePreset);
  MI_Presets->addAction(ActionManagePresets);
  MI_Presets->addSeparator();
  const TPresetStore store(PresetFolder());
  const std::vector<std::string> names = store.Names();
  if (names.empty()) MI_Presets->addAction(ActionNoPresets);
  for (const std::string& name : names) {
    auto* action = new QAction(EscapeMnemonic(QString::fromStdString(name)), this);
    action->setObjectName(QStringLiteral("ActionPreset_") + QString::fromStdString(name));
    // The name is read back from this property, not from the text, which is escaped and may gain a
    // mnemonic.
    action->setProperty("Preset", QString::fromStdString(name));
    action->setCheckable(true);
    action->setChecked(Listed(FCheckedPresets, name));
    ActionsPreset << action;
    MI_Presets->addAction(action);
  }
  // The fixed items keep their own letters; the presets get the free ones.
  AssignMnemonics(*MI_Presets);
  // A renamed or deleted preset is checked no more.
  FCheckedPresets = CheckedPresetNames();
}

void TFormMain::CheckStoredPresets() {
  for (QAction* action : ActionsPreset)
    action->setChecked(Listed(FCheckedPresets, action->property("Preset").toString().toStdString()));
}

std::string TFormMain::CheckedPresetNames() const {
  std::string names;
  for (const QAction* action : ActionsPreset)
    if (action->isChecked()) names += action->property("Preset").toString().toStdString() + CheckedSeparator;
  return names;
}

// The outputs come in menu order. An exception from loading a preset passes through to
// ActionProcessImagesExecute, which reports it and starts no run. Each output adds to the total
// there: 10 files with two presets checked make 10 * (1 + 2) = 30.
std::vector<TImageOptions> TFormMain::CheckedPresetOutputs() const {
  const TPresetStore store(PresetFolder());
  std::vector<TImageOptions> outputs;
  for (const QAction* action : ActionsPreset)
    if (action->isChecked()) outputs.push_back(store.Load(action->property("Preset").toString().toStdString()));
  return outputs;
}

void TFormMain::ActionSavePresetExecute() {
  const std::optional<QString> entered =
      ShowTextDialog(this, QString::fromStdString(sSavePresetTitle.Text()), QString::fromStdString(sPresetName.Text()),
                     QString());
  if (!entered || entered->trimmed().isEmpty()) return;
  const std::string name = entered->trimmed().toStdString();
  const TPresetStore store(PresetFolder());
  try {
    if (store.Exists(name) &&
        ShowMessageBox(this, TMessageKind::Warning,
                       QString::fromStdString(Format(sPresetReplace.c_str(), name.c_str())),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
      return;
    // The panel's values go into a copy, so that saving a preset does not write them to FSettings.
    TSettings options = FSettings;
    CopyControlsToSettings(options);
    store.Save(name, options);
  } catch (const EPresetError& error) {
    ShowMessageBox(this, TMessageKind::Error, QString::fromStdString(error.what()), QMessageBox::Ok);
  }
  // Reached after a preset error too, so the menu follows what the store holds; an empty name or a
  // refused replacement has returned before.
  BuildPresetsMenu();
}

void TFormMain::ActionManagePresetsExecute() {
  const TPresetStore store(PresetFolder());
  TFormPresets dialog(store, this);
  RunModalDialog(dialog);
  if (dialog.Changed()) BuildPresetsMenu();
}

}  // namespace vantrel
