// TFormAlgorithm, "录波启动算法设置": edits the trigger algorithm list and the
// global trigger settings. The editing rules are the algorithm editor's; this
// window shows what it builds and hands it what the user typed.
#pragma once

#include <QPointer>

#include <string>

#include "config/ui/form_dialog.h"
#include "recording/algorithm_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::recordingui {

class DetailDelegate;

class TFormAlgorithm : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormAlgorithm(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Opening: the edit copy takes the live list, the fields the trigger
    /// settings; OK and reading a file follow the configuration lock.
    void prepare();

    const recording::AlgorithmEditor& editor() const { return m_editor; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    // Handlers, named after the components they belong to.
    void Edit_Algorithm_NumExit();
    void Grid_AlgorithmClick(int column);
    void ComboBox1Click(int index);
    void ButtonOKClick();
    void ButtonSummaryClick();
    void ButtonSaveClick();
    void ButtonReadClick();

    /// Takes the detail grid over into the selected record when the user
    /// changed it. A value that cannot be taken over is reported, the user
    /// is put on its cell, and false tells the caller to stop.
    bool Grid_Algorithm_DetailExit();
    /// What every command does first: finish an open cell editor, take the
    /// grid and a changed count over. False when the grid refused a value.
    bool takeOverPending();

    void fillTopGrid();
    void fillDetailGrid();
    void showSelection();
    void setDetailHint(int row, const std::string& text);
    const config::ChannelModel& channels() const;

    recording::AlgorithmEditor m_editor;
    QLineEdit* m_count = nullptr;
    QTableWidget* m_top = nullptr;
    QLabel* m_selectedLabel = nullptr;
    QComboBox* m_type = nullptr;
    QTableWidget* m_detail = nullptr;
    DetailDelegate* m_delegate = nullptr;
    QComboBox* m_analogList = nullptr;
    QCheckBox* m_binary = nullptr;
    QCheckBox* m_analog = nullptr;
    QCheckBox* m_same = nullptr;
    QLineEdit* m_timeRange = nullptr;
    QLineEdit* m_upNum = nullptr;
    QLineEdit* m_confirmNum = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_read = nullptr;
    std::string m_folder;
    bool m_filling = false;       // the window itself is writing the grids
    bool m_detailEdited = false;  // the user changed a value since the grid was filled
    bool m_widthsRestored = false;
};

/// `menuAlgorithm` ("记录启动算法整定(&S)"): opens the dialog modally while no
/// run is active (the item is disabled during a run).
void registerAlgorithmWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::recordingui
