// The analog channel dialog "模拟量设置": one grid column per channel with
// its name, page, unit, coefficients, kind, magnification, compression,
// decimals, zero line and height share, and a grid of the line names.
#pragma once

#include "config/settings.h"
#include "config/ui/form_dialog.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace movanta::configui {

class TFormChannel : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormChannel(WindowContext& ctx, QWidget* parent = nullptr);

    /// Shows channels 0..count−1 of `cfg` (modal to its parent); OK writes
    /// them, and the line names, back into `cfg`, which must outlive the dialog.
    void openFor(config::Configuration& cfg, int count);

private:
    config::ChannelColumn column(int c) const;
    void showColumnLabel(int c);
    void onDoubleClick(int row, int c);
    void onOk();

    config::Configuration* m_cfg = nullptr;
    QTableWidget* m_grid = nullptr;
    QTableWidget* m_lines = nullptr;
    QLabel* m_prop = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace movanta::configui
