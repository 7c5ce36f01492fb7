// TFormSelAlgorithm, "选择启动/触发算法号": lets the user choose one algorithm of
// the live list. Other windows call `pick` with the number they propose.
#pragma once

#include <optional>

#include "config/ui/form_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace movanta::recordingui {

class TFormSelAlgorithm : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormSelAlgorithm(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Lists the live algorithms and selects `proposed`, limited to the list.
    void propose(int proposed);
    /// The chosen number, limited to 0..Algorithm_Num−1 (0 when the list is empty).
    int chosen() const;

    /// Shows the picker modally; the chosen number, or nothing when the
    /// user cancelled.
    static std::optional<int> pick(configui::WindowContext& ctx, int proposed,
                                   QWidget* parent = nullptr);

private:
    void ComboBoxAlgorithmListChange(int index);
    /// A number put into `EditAlgorithmNo`: limited and selected.
    void EditAlgorithmNoChange();
    int algorithmNum() const;

    QComboBox* m_list = nullptr;
    QLineEdit* m_number = nullptr;
    QLabel* m_channels = nullptr;
    QLabel* m_associated = nullptr;
};

}  // namespace movanta::recordingui
