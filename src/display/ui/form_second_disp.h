// The second waveform window `TFormSecondDisp` ("第二波形显示窗口"): a
// second view onto the main window's view buffer (the live ring or the
// shown record) with a view state, screen history and VPage of its own,
// drawn by the same renderer; the two windows hand the range between their
// marks to each other.
#pragma once

#include <string>

#include "display/second_view.h"
#include "display/ui/aux_window.h"

class QAction;
class QLabel;
class QScrollBar;

namespace movanta::acquisition {
class RunController;
}
namespace movanta::configui {
class CommandRegistry;
}

namespace movanta::display {

class WaveformView;

class TFormSecondDisp : public AuxWindow {
    Q_OBJECT
public:
    TFormSecondDisp(configui::WindowContext& ctx, QWidget* parent);

    WaveformView* view() const { return m_view; }
    ViewModel& viewModel();
    const SecondDispSettings& settings() const { return m_settings; }
    QScrollBar* scrollBarX() const { return m_scrollX; }

    /// Runs a command of the window's menus, tool bar or picture popup by
    /// the item's name.
    void runCommand(const std::string& name);
    /// The main view was drawn: its buffer may be new (a new record, the
    /// ring moved on, the ring given up). A shown window follows it and
    /// draws when marked; a hidden one lets go of it.
    void mainViewDrawn();
    /// The main view took another buffer or let go of it: a shown window
    /// follows it at once, a hidden one lets go too, before the old words
    /// can be freed.
    void mainBufferChanged();
    /// Block intake finished a batch: drawn at the next display tick.
    void markForRedraw();
    /// "映射两标线间到第二波形窗口": the range between the main window's marks
    /// is shown here. False when nothing happened (no data, an
    /// oscilloscope run, the window not shown).
    bool takeRangeFromMain();
    /// "映射两标线间到主波形窗口": the range between this window's marks is
    /// shown in the main window.
    bool handRangeToMain();

protected:
    void storeSettings() override;
    void showEvent(QShowEvent* e) override;

private:
    void buildMenus();
    void buildBody();
    /// Takes the main view's buffer when it is another one than shown here.
    void follow();
    void applyResult(const CommandResult& r, const std::string& captionItem = {});
    void syncChecks();
    void syncScrollBars();
    void editVPage();
    void editShownChannels();
    bool handOverAllowed() const;

    SecondDispSettings m_settings;
    WaveformView* m_view = nullptr;
    QScrollBar* m_scrollX = nullptr;
    QScrollBar* m_scrollYOffset = nullptr;
    QScrollBar* m_scrollChannel = nullptr;
    QLabel* m_status = nullptr;
    bool m_marked = false;
};

/// Wires the window to the program: "显示第二波形显示窗口"
/// (`menuViewSecondDisp`) and the main window's "映射两标线间到第二波形窗口"
/// (`menuMapToSecondDisp`), the main view's drawings, and block intake,
/// which marks the window for redrawing after each batch of blocks.
void attachSecondDisp(TFormSecondDisp& form, configui::CommandRegistry& reg, WaveformView& mainView,
                      acquisition::RunController& controller);

}  // namespace movanta::display
