// "当前显示通道属性": the properties of exactly the channels the last drawing
// showed, one grid column per channel, analog and binary channels on their
// own tabs.
#pragma once

#include <vector>

#include "analysis/channel_properties.h"
#include "config/ui/form_dialog.h"

class QTabWidget;
class QTableWidget;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::analysisui {

class TFormCurChnProp : public configui::TFormDialog {
    Q_OBJECT
public:
    explicit TFormCurChnProp(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Fills the grids for the displayed channel list (analog entries
    /// first, binary channels numbered after the analog ones).
    void prepare(const std::vector<int32_t>& entries, int32_t analogCount);

private:
    void cellDoubleClicked(int row, int column);
    void okClicked();

    QTabWidget* m_tabs = nullptr;
    QTableWidget* m_analog = nullptr;
    QTableWidget* m_binary = nullptr;
    analysis::PropChannels m_channels;
};

/// `menuCurChnProp`: only while the view holds a buffer.
void registerCurChnPropWindow(configui::WindowContext& ctx, configui::CommandRegistry& reg);

}  // namespace movanta::analysisui
