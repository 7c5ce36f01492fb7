// The main window. It hosts run control: the menu bar and tool bar, the
// status bar, the event log and the recorder's commands; the waveform view
// takes the place held for it above the event log.
#pragma once

#include <QFont>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

#include "display/mark_text.h"
#include "display/view_model.h"

#include <array>
#include <map>
#include <string>

#include "acquisition/host.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "recording/shown_data.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QScrollBar;
class QSplitter;
class QTimer;

namespace movanta::acquisition {
class FaultStage;
class ProgramState;
class RunController;
}  // namespace movanta::acquisition

namespace movanta::display {
class PrintService;
class TextViews;
class TFormTool;
class WaveformView;
}


namespace movanta::app {

class ControllerBridge;
class TFormAbout;

class TFormMain : public QMainWindow, public acquisition::Host, public configui::WindowContext {
    Q_OBJECT
public:
    TFormMain(acquisition::ProgramState& state, ControllerBridge& bridge, QWidget* parent = nullptr);
    ~TFormMain() override;

    /// The program's user-interface font: the Chinese glyphs, and a Latin face
    /// before them where the Chinese font draws a unit sign blank.
    static QFont appFont();

    void setController(acquisition::RunController* controller) { m_controller = controller; }
    /// Commands of parts outside the window (network roles, remote panel):
    /// the handler returns whether it took the command.
    void setCommandHandler(std::function<bool(const std::string&)> handler) { m_commandHandler = std::move(handler); }
    /// Where the live picture comes from: the block ring of the run, when it holds data.
    void setLiveSource(std::function<std::optional<display::ViewBuffer>()> source) {
        m_liveSource = std::move(source);
    }
    /// The live source of the program: the block ring of the run, and after
    /// a stop the ring of the last run until a start or a configuration
    /// change drops it.
    static std::function<std::optional<display::ViewBuffer>()> ringSource(acquisition::RunController& controller,
                                                                          acquisition::FaultStage& triggers,
                                                                          acquisition::ProgramState& state);
    display::WaveformView* waveformView() const { return m_view; }
    /// The grid and report views with their commands.
    display::TextViews* textViews() const { return m_textViews; }
    display::PrintService* printService() const { return m_print; }
    /// The commands the windows of each subsystem add; their menu items and
    /// tool buttons run them and follow their enabled state.
    configui::CommandRegistry& commands() { return m_commands; }
    /// Sets every registered command's menu item and tool button enabled
    /// or disabled as the command says now.
    void refreshCommandStates();
    /// The window commands that need the view: they replace the registered
    /// ones that only know the configuration.
    void registerViewHooks();
    /// Finished fault records of the run are shown as they finish.
    void setFaultStage(acquisition::FaultStage* stage);
    /// Shows a record like a loaded history record; the live ring stays out
    /// of the view until monitoring is switched on again or a run starts.
    void showRecord(recording::HistoryRecord record);
    /// Shows a stored record: a fault just recorded, a record file, or an
    /// analysis data set. A record from a file or an analysis brings its own
    /// configuration, which is borrowed (the machine's is kept aside).
    void showStoredRecord(recording::HistoryRecord record, recording::ShownSource source,
                          const std::string& file) override;
    /// A record (not the live ring) is in the view.
    bool showingRecord() const { return m_shown.storedRecordShown(); }

    /// Asks for a line of text (title, prompt, current value); nothing when
    /// cancelled. An input box unless replaced.
    using TextAsker = std::function<std::optional<std::string>(const std::string& title,
                                                               const std::string& prompt,
                                                               const std::string& value)>;
    void setTextAsker(TextAsker asker) { m_askText = std::move(asker); }
    /// The trigger algorithm picker the marks' type 14 asks with, preset to
    /// `proposed`; nothing when cancelled.
    void setAlgorithmChooser(std::function<std::optional<int>(int proposed)> chooser);
    /// Where the marks' types 13 and 14 get the verdicts of the trigger
    /// algorithms at a frame (the offline evaluation); until one is set
    /// they read "未知".
    void setAlgorithmVerdicts(display::AlgorithmVerdicts verdicts);
    /// `TimerPlay`: one playback step.
    void onTimerPlay();
    QTimer* playTimer() const { return m_timerPlay; }

    /// A menu item or tool button by name, or null.
    QAction* item(std::string_view name) const;
    /// A widget of the window that run control shows or hides by name (the
    /// scroll bars around the waveform view), or null.
    QWidget* itemWidget(std::string_view name) const;
    /// `ScrollBarX` under the view, `ScrollBarChannel` and `ScrollBarYOffset` at its side.
    QScrollBar* scrollBarX() const { return m_scrollX; }
    QScrollBar* scrollBarChannel() const { return m_scrollChannel; }
    QScrollBar* scrollBarYOffset() const { return m_scrollYOffset; }
    /// The status-bar panel 0..5.
    QLabel* panel(int index) const { return m_panels.at(index); }
    /// The event log (`Memo1`).
    QPlainTextEdit* memo() const { return m_memo1; }
    /// Holds the waveform view (placeholder "PaintBoxView") above the event log.
    QSplitter* viewSplitter() const { return m_splitter; }

    // Host
    void setPanel(int panel, const std::string& text) override;
    void setWindowCaption(const std::string& caption) override;
    void setLogText(const std::string& text) override;
    void appendLog(const std::string& line) override;
    void message(const std::string& text, const std::string& caption) override;
    bool question(const std::string& text, const std::string& caption, bool defaultAnswer) override;
    void setItemCaption(std::string_view item, const std::string& caption) override;
    void setItemHint(std::string_view item, const std::string& hint) override;
    void setItemChecked(std::string_view item, bool checked) override;
    void setItemVisible(std::string_view item, bool visible) override;
    void setItemEnabled(std::string_view item, bool enabled) override;
    void startTimer(acquisition::TimerId id, int periodMs) override;
    void stopTimer(acquisition::TimerId id) override;
    void watchNotify(int fd) override;
    void repaint() override;
    void buffersReallocated() override;
    void oscilLayout(bool on) override;
    /// The oscilloscope panel, made when it is first needed.
    display::TFormTool* oscilTool();
    void runStopped(const acquisition::RunSummary& s) override;
    void housekeeping() override;
    void quit() override;

    // WindowContext
    config::Configuration& configuration() override;
    base::SettingsStore& store() override;
    const config::LoadContext& loadContext() const override;
    const std::string& programDir() const override;
    QWidget* mainWindow() override { return this; }
    bool runActive() const override;
    int networkMode() const override;
    bool borrowed() const override;
    void borrow() override;
    bool configLocked() const override;
    bool saveSettings() override;
    void dropView() override;
    void rebuildView() override;
    void postNotice(const std::string& text) override;
    std::string shownRecordFile() const override;
    recording::ShownData& shownData() override { return m_shown; }
    void shownDataChanged() override;
    const display::ViewModel* viewModel() const override;
    display::DisplayedChannels displayedChannels() const override;
    void requestRepaint() override;
    bool oscilloscopeRunning() const override;
    const config::OscilSettings* oscilloscopeView() const override;
    void showRangeInView(int32_t x, int32_t width) override;
    void setTriggerMarks(std::vector<display::TriggerMark> marks) override;
    configui::CardSnapshotEntries cardSnapshot() override;
    configui::BlockRing blockRing() override;
    void setTestCondition(const std::string& text) override;

signals:
    /// The window begins to close: the run is stopped and the settings saved
    /// before the program ends.
    void closing();
    /// The housekeeping tick (about once a second; the first one completes start-up).
    void housekeepingTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void placeOnScreen();
    void buildScrollBars(QWidget* holder);
    /// Ranges and positions of the three scroll bars from the view model.
    void syncScrollBars();
    /// Selects the trigger page for a record whose trigger names channels.
    void showTriggerPage(const recording::HistoryRecord& rec);
    /// The window's handler of a wired command, run by the menu item and its button.
    void runCommand(const std::string& name);
    /// The display menu's commands on the view model; false for other names.
    bool runViewCommand(const std::string& name);
    /// Shows what a view command did; `captionItem` takes a new caption.
    void applyResult(const display::CommandResult& r, std::string_view captionItem = {});
    /// The check marks of the display menu from the view state.
    void syncViewChecks();
    std::optional<std::string> askText(const std::string& title, const std::string& prompt,
                                       const std::string& value);
    void leaveRecord();
    /// How the view describes the shown record.
    display::SourceKind viewSourceKind() const;
    /// The live picture is cleared (monitoring off, configuration restored).
    void dropLivePicture();
    /// The marks' time-difference notice; it does not replace another
    /// notice that is still waiting for the display tick.
    void postMarkNotice(const std::string& text);

    acquisition::ProgramState& m_state;
    ControllerBridge& m_bridge;
    acquisition::RunController* m_controller = nullptr;
    acquisition::FaultStage* m_faultStage = nullptr;
    std::function<bool(const std::string&)> m_commandHandler;
    display::WaveformView* m_view = nullptr;
    display::TextViews* m_textViews = nullptr;
    display::PrintService* m_print = nullptr;
    bool m_oscilLayout = false;  // the oscilloscope's layout is on
    display::TFormTool* m_tool = nullptr;
    std::function<std::optional<display::ViewBuffer>()> m_liveSource;
    QSplitter* m_splitter = nullptr;
    QPlainTextEdit* m_memo1 = nullptr;
    std::array<QLabel*, 6> m_panels{};
    std::map<std::string, QAction*, std::less<>> m_items;
    std::map<std::string, QWidget*, std::less<>> m_widgets;
    QScrollBar* m_scrollX = nullptr;
    QScrollBar* m_scrollChannel = nullptr;
    QScrollBar* m_scrollYOffset = nullptr;
    QTimer* m_timerPlay = nullptr;
    TFormAbout* m_about = nullptr;
    TextAsker m_askText;
    configui::CommandRegistry m_commands;
    recording::ShownData m_shown;  // the stored record the view borrows its words from
    bool m_closing = false;
    bool m_everShown = false;
    bool m_marksRestored = false;  // the first housekeeping tick restored the mark types
};

}  // namespace movanta::app
