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

class WaveformView;

class TFormXYDisplay : public AuxWindow {
    Q_OBJECT
public:
    TFormXYDisplay(configui::WindowContext& ctx, QWidget* parent);

    const XYSettings& settings() const { return m_settings; }
    /// Follows the main window's view: drawn again whenever it is, and in
    /// the oscilloscope's drawing plotting trace 2 against trace 1.
    void follow(const WaveformView* view);
    /// The main view was drawn: draw again from its data.
    void mainViewDrawn();
    /// What the last drawing plotted, and its points (plot pixels).
    const XYSource& source() const { return m_source; }
    const std::vector<std::vector<XYPoint>>& curves() const { return m_curves; }
    const XYGeometry& geometry() const { return m_geometry; }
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
    /// The channels and scales the plot shows now; false when there is
    /// nothing to plot (no data, fewer than two channels).
    bool takeSource();
    void updateCursorTexts();

    XYSettings m_settings;
    const WaveformView* m_view = nullptr;
    XYSource m_source;
    std::vector<std::vector<XYPoint>> m_curves;
    bool m_cursorPlaced = false;
    QWidget* m_box = nullptr;
    XYCursor m_cursor;
    XYGeometry m_geometry;
    std::array<std::string, 2> m_cursorTexts;
    std::vector<QAction*> m_actions;
};

/// Adds "显示X-Y图(&X)" (`menuViewXY`).
void registerXYCommand(TFormXYDisplay& form, configui::CommandRegistry& reg);

}  // namespace movanta::display
