// "数值积分与差分配置平台": one block of grid rows per analog channel of the
// shown record (copy, integral, difference), and the command that makes the
// analysis data set from what was confirmed.
#pragma once

#include <vector>

#include "analysis/integrate.h"
#include "config/ui/form_dialog.h"

class QTableWidget;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::analysisui {

class TFormDigiIntegrate : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormDigiIntegrate(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// The definitions the grid shows (rebuilt from the shown record each
    /// time the dialog is shown), and after "确认" those read back from it.
    const std::vector<analysis::ChannelDerivation>& derivations() const { return m_defs; }
    /// The whole blocks of the shown record that cover the screen.
    analysis::IntegrateSource source() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fill();
    void cellDoubleClicked(int row, int column);
    void okClicked();

    QTableWidget* m_grid = nullptr;
    std::vector<analysis::ChannelDerivation> m_defs;
};

/// `menuDigiIntegrate`: over a stored record while no run is active.
void registerIntegrateWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::analysisui
