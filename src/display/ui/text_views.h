// The main window's text views: the grid of numbers behind the waveform
// (`Panel_Grid` with `Grid1`, `HScrollBar_Grid` and `PopupMenuGrid`), the
// report view (`Panel_Report` holding the event log), the switch between
// the three view kinds, and the commands that save or copy the numbers and
// the log. What the cells say comes from display/text_table.h.
#pragma once

#include <QObject>

#include <functional>

#include "display/text_table.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QTableWidget;
class QWidget;

namespace movanta::configui {
class CommandRegistry;
class WindowContext;
}  // namespace movanta::configui

namespace movanta::display {

class WaveformView;

class TextViews : public QObject {
    Q_OBJECT
public:
    /// `waveformPanel` and `reportPanel` are the window's; the grid panel is
    /// made here and handed to the window to place (gridPanel()).
    TextViews(configui::WindowContext& ctx, configui::CommandRegistry& commands, WaveformView& view,
              QWidget* waveformPanel, QWidget* reportPanel, QPlainTextEdit* memo, QWidget* parent);

    QWidget* gridPanel() const { return m_panel; }
    QTableWidget* grid() const { return m_grid; }
    QScrollBar* gridScrollBar() const { return m_scroll; }
    QMenu* gridPopup() const { return m_popup; }

    /// The oscilloscope's layout is on: the table is the oscilloscope's.
    void setOscilloscopeMode(std::function<bool()> on) { m_oscilMode = std::move(on); }

    /// Registers the view-kind, save and copy commands.
    void registerCommands();
    /// Shows view kind 0 (waveform), 1 (grid) or 2 (report).
    void showViewKind(int kind);
    GridValueMode mode() const { return m_mode; }
    int32_t gridStart() const { return m_gridStart; }
    void setGridStart(int32_t start);
    /// Fills the grid from the view as it stands.
    void refill();

    void menuSaveAsTextClick();
    void menuCopyTextClick();
    void menuCopyReportClick();

    /// The text table of what is on screen now (the oscilloscope's in its layout).
    TextTableInput tableInput() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPopup();
    void setMode(GridValueMode mode);
    void syncScrollBar();
    /// Column widths: the value columns as narrow as needed for the
    /// display-order column to fit in the grid's width.
    void fitColumns();
    void cellEdited(int row, int column);
    void rowDragged(int from, int to);
    int32_t channelCount() const;

    configui::WindowContext& m_ctx;
    configui::CommandRegistry& m_commands;
    WaveformView& m_view;
    QWidget* m_waveformPanel;
    QWidget* m_reportPanel;
    QPlainTextEdit* m_memo;
    QWidget* m_panel = nullptr;
    QTableWidget* m_grid = nullptr;
    QScrollBar* m_scroll = nullptr;
    QMenu* m_popup = nullptr;
    std::function<bool()> m_oscilMode;
    GridValueMode m_mode = GridValueMode::Engineering;
    int32_t m_gridStart = 0;
    int32_t m_visible = 4;
    bool m_filling = false;
};

}  // namespace movanta::display
