/*
 * Shows the stored presets by name and lets the user rename or delete the selected one. The list
 * is a copy of the store's names: a rename or removal goes to the store first, then Reload fills
 * the list anew. FChanged is set only after the store's call returned without an error. Closing by
 * the button accepts the dialog whether or not anything changed, so the result code does not tell
 * of changes.
 */
#include "ui/FormPresets.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "settings/Presets.h"
#include "ui/Dialogs.h"
#include "ui/FormMainTexts.h"
#include "ui/MessageBoxes.h"

namespace vantrel {

const TResourceString sPresetNameTitle{"fpresets.spresetnametitle", "Preset"};
const TResourceString sPresetNewName{"fpresets.spresetnewname", "New name of the preset \"%s\":"};
const TResourceString sPresetDeleteQuestion{"fpresets.spresetdeletequestion", "Delete the preset \"%s\"?"};

TFormPresets::TFormPresets(const TPresetStore& store, QWidget* parent) : QDialog(parent), FStore(store) {
  setObjectName(QStringLiteral("FormPresets"));
  setWindowTitle(FormMainText("TFORMPRESETS.CAPTION"));
  LB_Presets = new QListWidget(this);
  LB_Presets->setObjectName(QStringLiteral("LB_Presets"));
  LB_Presets->setAccessibleName(FormMainText("TFORMPRESETS.LB_PRESETS.ACCESSIBLENAME"));
  const auto button = [this](const char* name, const char* text) {
    auto* created = new QPushButton(FormMainText(text), this);
    created->setObjectName(QString::fromLatin1(name));
    // Buttons in a dialog are auto-default at first, so Enter in the list would press one of them.
    created->setAutoDefault(false);
    return created;
  };
  Button_Rename = button("Button_Rename", "TFORMPRESETS.BUTTON_RENAME.CAPTION");
  Button_Delete = button("Button_Delete", "TFORMPRESETS.BUTTON_DELETE.CAPTION");
  Button_Close = button("Button_Close", "TFORMPRESETS.BUTTON_CLOSE.CAPTION");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Button_Rename);
  buttons->addWidget(Button_Delete);
  buttons->addStretch();
  buttons->addWidget(Button_Close);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(LB_Presets, 1);
  layout->addLayout(buttons);
  resize(420, 260);

  connect(Button_Rename, &QPushButton::clicked, this, &TFormPresets::RenameClick);
  connect(Button_Delete, &QPushButton::clicked, this, &TFormPresets::DeleteClick);
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::accept);
  connect(LB_Presets, &QListWidget::currentRowChanged, this, &TFormPresets::UpdateButtons);
  connect(LB_Presets, &QListWidget::itemDoubleClicked, this, &TFormPresets::RenameClick);
  Reload();
}

// With no name given, or one that is not found, the first row becomes current; an empty list gets
// row -1.
void TFormPresets::Reload(const QString& select) {
  LB_Presets->clear();
  for (const std::string& name : FStore.Names()) LB_Presets->addItem(QString::fromStdString(name));
  const QList<QListWidgetItem*> found = select.isEmpty() ? QList<QListWidgetItem*>()
                                                         : LB_Presets->findItems(select, Qt::MatchExactly);
  LB_Presets->setCurrentRow(found.isEmpty() ? (LB_Presets->count() > 0 ? 0 : -1) : LB_Presets->row(found.front()));
  // Needed besides the signal: in a list empty from the start the row stays -1, no change is
  // signalled, and the buttons would stay enabled.
  UpdateButtons();
}

void TFormPresets::UpdateButtons() {
  const bool selected = LB_Presets->currentRow() >= 0;
  Button_Rename->setEnabled(selected);
  Button_Delete->setEnabled(selected);
}

// An empty string stands for no selection, and both click handlers stop on it.
std::string TFormPresets::SelectedName() const {
  const QListWidgetItem* item = LB_Presets->currentItem();
  return item ? item->text().toStdString() : std::string();
}

void TFormPresets::RenameClick() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  const std::optional<QString> newName =
      ShowTextDialog(this, QString::fromStdString(sPresetNameTitle.Text()),
                     QString::fromStdString(Format(sPresetNewName.c_str(), name.c_str())), QString::fromStdString(name));
  // Outer spaces do not count: " Web " typed for "Web" is no change and never reaches the store.
  if (!newName || newName->trimmed().isEmpty() || newName->trimmed().toStdString() == name) return;
  try {
    FStore.Rename(name, newName->trimmed().toStdString());
    FChanged = true;
    // Selects the preset under its new name, trimmed as it was stored.
    Reload(newName->trimmed());
  } catch (const EPresetError& error) {
    ShowMessageBox(this, TMessageKind::Error, QString::fromStdString(error.what()), QMessageBox::Ok);
  }
}

void TFormPresets::DeleteClick() {
  const std::string name = SelectedName();
  if (name.empty()) return;
  // Any answer but Yes keeps the preset.
  if (ShowMessageBox(this, TMessageKind::Warning,
                     QString::fromStdString(Format(sPresetDeleteQuestion.c_str(), name.c_str())),
                     QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  try {
    FStore.Remove(name);
    FChanged = true;
  } catch (const EPresetError& error) {
    ShowMessageBox(this, TMessageKind::Error, QString::fromStdString(error.what()), QMessageBox::Ok);
  }
  // Runs after a failed removal too, so the list shows what the store holds now; the selection
  // returns to the first row.
  Reload();
}

}  // namespace vantrel
