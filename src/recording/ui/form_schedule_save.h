// The scheduled-saving panel "定时记录设定面板": the schemes in a grid, one
// column each, their count, and the switch that masks them all.
#pragma once

#include <vector>

#include "config/ui/form_dialog.h"
#include "recording/schedule_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::recordingui {

class TFormScheduleSave : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormScheduleSave(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Fills the grid from the schedule table in force; call before showing it.
    void prepare();

private:
    void buildLayout();
    void setSchemeCount(int n);
    void countLeft();
    void cellDoubleClicked(int row, int column);
    void columnChosen(int column);
    recording::ScheduleColumn columnText(int column) const;
    void okClicked();

    QLineEdit* m_count = nullptr;
    QTableWidget* m_grid = nullptr;
    QCheckBox* m_mask = nullptr;
    QLabel* m_prompt = nullptr;
    QPushButton* m_ok = nullptr;
    int32_t m_shownCount = 0;
};

/// `menuScheduleSave`: opens the panel (made on first use).
void registerScheduleSave(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::recordingui
