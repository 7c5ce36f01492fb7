// The speed settings of one mark (`TFormAnalSpeedConf`,
// "模拟量转速通道属性配置"), asked when a mark is set to analog speed. What
// the fields show and what is taken from them on close are
// `speedDialogFields` and `applySpeedDialog`.
#pragma once

#include "config/ui/form_dialog.h"
#include "display/mark_menus.h"

class QLabel;
class QLineEdit;

namespace movanta::display {

class TFormAnalSpeedConf : public configui::TFormDialog {
    Q_OBJECT
public:
    /// The dialog for mark `mark` (1 or 2) of `marks`, on a card whose zero
    /// and full-scale codes are `zeroCode` and `fullScaleCode`.
    TFormAnalSpeedConf(configui::WindowContext& ctx, const MarkState& marks, int mark,
                       double zeroCode, double fullScaleCode, QWidget* parent = nullptr);

    /// What the edits hold now.
    SpeedDialogFields fields() const;

    /// Shows the dialog modally for mark `mark` and takes its edits into
    /// `marks` when it closes, however it is closed.
    static void edit(configui::WindowContext& ctx, MarkState& marks, int mark, double zeroCode,
                     double fullScaleCode, QWidget* parent = nullptr);

private:
    /// `LabelVolt` follows every change of the threshold.
    void EditThresholdVChange();

    double m_zero, m_full;
    QLineEdit* m_numS = nullptr;
    QLineEdit* m_numP = nullptr;
    QLineEdit* m_threshold = nullptr;
    QLineEdit* m_scale = nullptr;
    QLineEdit* m_units = nullptr;
    QLabel* m_volt = nullptr;
};

}  // namespace movanta::display
