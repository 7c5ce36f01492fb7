// The X-Y display `TFormXYDisplay` ("X-Y图"): the shown channels of the main
// view plotted against the first one, redrawn whenever the main view is.
#pragma once

#include <QImage>

#include "display/xy_plot.h"
#include "display/ui/aux_window.h"

class QAction;

namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::display {

class TFormXYDisplay : public AuxWindow {
    Q_OBJECT
public:
    TFormXYDisplay(configui::WindowContext& ctx, QWidget* parent);

    const XYSettings& settings() const { return m_settings; }
    /// The main view was drawn: draw again from its data.
    void mainViewDrawn();
    /// The cross cursor's two labels as last drawn (empty without a cursor).
    const std::array<std::string, 2>& cursorTexts() const { return m_cursorTexts; }
    void setCursorAt(int x, int y);

protected:
    void storeSettings() override;

private:
    friend class XYPaintBox;
    void toggle(int32_t XYSettings::*field);
    void drawPicture(QImage& image);
    void copyToClipboard();

    XYSettings m_settings;
    QWidget* m_box = nullptr;
    XYCursor m_cursor;
    XYGeometry m_geometry;
    std::array<std::string, 2> m_cursorTexts;
    std::vector<QAction*> m_actions;
};

/// Adds "显示X-Y图(&X)" (`menuViewXY`).
void registerXYCommand(TFormXYDisplay& form, configui::CommandRegistry& reg);

}  // namespace movanta::display
