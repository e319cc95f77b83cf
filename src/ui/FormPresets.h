#pragma once

#include <QDialog>
#include <string>

class QListWidget;
class QPushButton;

namespace vantrel {

class TPresetStore;

// "Manage presets": the stored presets in a list, to rename (asking the new name) or delete
// (after a question) one at a time. Every change is made in the store at once.
class TFormPresets : public QDialog {
  Q_OBJECT

 public:
  TFormPresets(const TPresetStore& store, QWidget* parent);

  // Whether a preset was renamed or deleted since the dialog opened.
  bool Changed() const { return FChanged; }

 private:
  void Reload(const QString& select = QString());
  void RenameClick();
  void DeleteClick();
  void UpdateButtons();
  std::string SelectedName() const;

  const TPresetStore& FStore;
  QListWidget* LB_Presets = nullptr;
  QPushButton* Button_Rename = nullptr;
  QPushButton* Button_Delete = nullptr;
  QPushButton* Button_Close = nullptr;
  bool FChanged = false;
};

}  // namespace vantrel
