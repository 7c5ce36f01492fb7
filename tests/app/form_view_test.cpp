// The main window's display menu on the view model, a finished fault
// record shown in the view, and a file named at start-up. Runs on the offscreen platform; run control is
// driven by calling its timer handlers directly, on the simulated source.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "recorder_program.h"
#include "acquisition/card_driver.h"
#include "acquisition/fault_stage.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "app/open_at_start.h"
#include "config/config_record.h"
#include "display/ui/waveform_view.h"
#include "recording/history.h"
#include "recording/record_file.h"

using namespace movanta;
using acquisition::RunState;
using app::TFormMain;
using display::SourceKind;

namespace {

// Converts a UTF-8 literal so the Chinese texts in the checks compare as QString with the window's
// labels and titles.
QString u(const char* s) { return QString::fromUtf8(s); }
// Same conversion for std::string values such as the date text from historyDateTime.
QString u(const std::string& s) { return QString::fromStdString(s); }

/// A window with run control and fault recording on a fresh settings root.
struct Program : movanta::testing::RecorderProgram {
    // With `triggers` true the settings root gets a section header followed by the AC trigger
    // settings, so a run can fault and record; false gives empty settings, so runs in those tests
    // only show the live ring.
    explicit Program(bool triggers)
        : RecorderProgram(triggers ? std::string("[Movanta]\n") + movanta::testing::kAcTriggerSettings : std::string()) {}
    // Text of status panel `i`; the tests read panel 2 for the live/history label and panel 5 for
    // the notices posted on a display tick.
    QString panel(int i) const { return form->panel(i)->text(); }
    // The view model behind the waveform view; vs() below is its state, read after each menu
    // action.
    display::ViewModel& vm() const { return form->waveformView()->viewModel(); }
    const display::ViewState& vs() const { return vm().state(); }
    /// Blocks and display ticks until a record is shown; false after `limit` blocks.
    bool runUntilRecordShown(int limit) {
        // Each pass feeds one block and stops as soon as the form shows a record, so `limit` is an
        // upper bound, not an exact count.
        for (int i = 0; i < limit && !form->showingRecord(); ++i) blocks(1);
        return form->showingRecord();
    }
    /// A record of `blocks` blocks in the view without a run.
    void showSyntheticRecord(int blocks, int framesPerBlock) {
        // The record is built by hand and never goes through the run controller or a file, so the
        // view and menu logic can be checked without acquisition timing.
        recording::HistoryRecord r;
        // One word per channel per frame, taken from the current channel model, so the record
        // matches the tables the view builds.
        r.frameWords = state->configuration().channels.numChn();
        r.framesPerBlock = framesPerBlock;
        r.blocks = blocks;
        // Every sample is 0x8000; the tests look at sizes, positions and menu states, not at drawn
        // values. For 10 blocks of 320 frames this is 3200 frames times frameWords words.
        r.words.assign(static_cast<std::size_t>(blocks) * framesPerBlock * r.frameWords, 0x8000);
        // The trigger sits in the second block, so the record has data before the trigger.
        r.triggerBlock = 1;
        r.sampleRate = 10000.0f;
        // A fixed trigger time keeps the date text the same in every run of the test.
        r.triggerTime = 45000.5;
        form->showRecord(std::move(r));
    }
};

/// The block count of the last "保存记录/历史数据块数=" line of the event log.
int savedBlockCount(const QString& log) {
    // The regex runs over std::string, so the Chinese pattern and the log are both matched as
    // UTF-8 bytes.
    const std::string s = log.toStdString();
    static const std::regex re("保存记录/历史数据块数=([0-9]+)");
    // Stays -1 when the log has no such line; callers that need a count check for at least 2,
    // which fails on -1.
    int n = -1;
    // Each match overwrites `n`, so the count from the last saved record wins when the log holds
    // several.
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
        n = std::stoi((*it)[1]);
    return n;
}

}  // namespace

class FormViewTest : public QObject {
    Q_OBJECT
private slots:
    // Set once before any window is built, so labels and menu texts are laid out with the
    // program's own font.
    void initTestCase() { QApplication::setFont(TFormMain::appFont()); }

    void finishedRecordIsShownLikeAHistoryRecord();
    void newRunReturnsToTheLiveRing();
    void theLastRunStaysOnScreenAfterTheStop();
    void xZoomStepsAndExpandCompress();
    void scopeModeChecksStayExclusive();
    void binaryViewWithoutBinaryChannelsPostsTheNotice();
    void freeWidthAndDivisionsTakeTheTypedValue();
    void yZoomStepsAndDisplayKind();
    void playbackMovesTheScreenAndStops();
    void playbackIsRefusedDuringARun();
    void xScrollBarFollowsBufferAndWidth();
    void channelAndYOffsetScrollBarsFollowTheModes();
    void scaleAndGridSwitchesToggle();
    void algorithmRecordShowsTheTriggerPage();
    void storedRecordsOwnTheirWordsAndBorrowTheirConfiguration();
    void fileNamedAtStartIsShownWithItsChannels();
};

void FormViewTest::finishedRecordIsShownLikeAHistoryRecord() {
    // Trigger settings on, so the simulated source can cause a fault and a saved record during the
    // run.
    Program p(true);
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    // Live monitoring must be on, or the view would hold no live ring to be replaced by the fault
    // record.
    QVERIFY(p.state->configuration().view.IDMonitor != 0);
    // The live ring is in the view before the fault.
    for (int i = 0; i < 3; ++i) {
        // The timers are not running in this test; calling both handlers by hand stands for one
        // oscilloscope tick and one display tick.
        p.controller->onTimerOscil();
        p.controller->onTimer2();
    }
    QVERIFY(p.vm().valid());
    QCOMPARE(p.vm().buffer().source, SourceKind::Live);

    // On failure the event log is printed, which shows how far the run got within 400 blocks.
    QVERIFY2(p.runUntilRecordShown(400), qPrintable(p.form->memo()->toPlainText()));
    // The block count is taken from the log line, and the view buffer must agree with it exactly.
    const int blocks = savedBlockCount(p.form->memo()->toPlainText());
    QVERIFY(blocks >= 2);
    const display::ViewBuffer& b = p.vm().buffer();
    QCOMPARE(b.source, SourceKind::Fault);
    QCOMPARE(b.blocks, blocks);
    // 600 samples per block, so frames is blocks × 600; with 3 blocks that is 1800 frames.
    QCOMPARE(b.samplesPerBlock, 600);
    QCOMPARE(b.frames, blocks * 600);
    // The stride is the card's channel count: one interleaved word per channel per frame.
    QCOMPARE(b.stride, p.state->configuration().card.NumChn);
    QVERIFY(!b.hasCompressedTail);
    // The same date text appears in the window title, in panel 5 and in the reloaded file below,
    // which ties all three to the record's trigger time.
    const std::string when = recording::historyDateTime(b.triggerTime);
    QCOMPARE(p.panel(2), u("历史"));
    QCOMPARE(p.form->windowTitle(), u("一号站--历史数据:") + u(when));
    // The trigger point is on screen.
    QVERIFY(p.vs().xStart <= b.triggerFrame() && b.triggerFrame() < p.vs().xStart + p.vs().displayWidth);
    // The algorithm on channel 0 fired: its trigger page is shown.
    QCOMPARE(p.vs().scope, display::ScopeMode::Page);
    // The page chosen for display is the trigger page, whose only entry is channel 0, the channel
    // whose algorithm fired.
    QCOMPARE(p.vs().beginTrace, p.vm().tables().triggerPageIndex());
    QCOMPARE(p.vm().tables().pages.at(p.vm().tables().triggerPageIndex()).entries, std::vector<int32_t>{0});
    QVERIFY(p.item("menuScopePage")->isChecked());
    // The X scroll bar is synced to the screen start at the moment the record is shown.
    QCOMPARE(p.form->scrollBarX()->value(), p.vs().xStart);
    // Panel 5 is written on a display tick, so the tick must come before the check.
    p.controller->onTimer2();
    QCOMPARE(p.panel(5), u("显示历史数据:") + u(when));

    // Live monitoring stays on, yet the ring no longer replaces the record.
    const std::vector<uint16_t> shown(b.words.begin(), b.words.end());
    // Live ticks go on while the record is shown; the buffer must stay the fault record, word for
    // word.
    for (int i = 0; i < 3; ++i) {
        p.controller->onTimerOscil();
        p.controller->onTimer2();
    }
    QCOMPARE(p.vm().buffer().source, SourceKind::Fault);
    QVERIFY(std::equal(shown.begin(), shown.end(), p.vm().buffer().words.begin(), p.vm().buffer().words.end()));

    // The view holds the same blocks, trigger point and time as the record file.
    p.stage->waitForWriter();
    const auto files = recording::listHistoryFiles(p.state->configuration().SavePath);
    QCOMPARE(files.size(), std::size_t(1));
    recording::FileSource file(p.state->configuration().SavePath + files.front());
    // The file is read back and compared with the view on blocks, trigger block, offset, time and
    // every word.
    const recording::LoadOutcome loaded = recording::loadHistoryRecord(file, true, 0, 0);
    QVERIFY(loaded.record);
    QCOMPARE(loaded.record->blocks, blocks);
    QCOMPARE(loaded.record->triggerBlock, b.triggerBlock);
    QCOMPARE(loaded.record->triggerOffset, b.triggerOffset);
    QCOMPARE(recording::historyDateTime(loaded.record->triggerTime), when);
    QVERIFY(loaded.record->words == shown);

    // The live view is still on, and its button says so: one click brings
    // the live ring back and leaves monitoring on.
    QVERIFY(p.item("ToolButtonMonitor")->isChecked());
    // With a record shown, triggering the still-checked monitor button returns to live instead of
    // switching monitoring off; it stays checked and IDMonitor stays non-zero.
    p.item("ToolButtonMonitor")->trigger();
    QVERIFY(!p.form->showingRecord());
    QVERIFY(p.item("ToolButtonMonitor")->isChecked());
    QVERIFY(p.state->configuration().view.IDMonitor != 0);
    QCOMPARE(p.panel(2), u("实时"));
    QCOMPARE(p.form->windowTitle(), u("一号站--实时波形"));
    // The live ring comes back only with the next oscilloscope and display ticks.
    p.controller->onTimerOscil();
    p.controller->onTimer2();
    QVERIFY(p.vm().valid());
    QCOMPARE(p.vm().buffer().source, SourceKind::Live);
}

void FormViewTest::newRunReturnsToTheLiveRing() {
    Program p(true);
    p.item("menuStartMovanta")->trigger();
    QVERIFY(p.runUntilRecordShown(400));
    // Stopping the run does not clear a shown record; it remains a fault buffer while idle.
    p.item("menuStartMovanta")->trigger();  // stop: the record stays
    QCOMPARE(p.controller->runState(), RunState::Idle);
    QVERIFY(p.form->showingRecord());
    QCOMPARE(p.vm().buffer().source, SourceKind::Fault);
    // Starting a new run leaves the record at once, and the next ticks put the live ring back in
    // the view.
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    QVERIFY(!p.form->showingRecord());
    p.controller->onTimerOscil();
    p.controller->onTimer2();
    QCOMPARE(p.vm().buffer().source, SourceKind::Live);
}

void FormViewTest::theLastRunStaysOnScreenAfterTheStop() {
    // No trigger settings, so this run never faults and the view holds only the live ring.
    Program p(false);
    p.item("menuStartMovanta")->trigger();
    for (int i = 0; i < 3; ++i) {
        p.controller->onTimerOscil();
        p.controller->onTimer2();
    }
    // A copy of the last live words, to compare after the stop and after monitoring is switched
    // off and on.
    const std::vector<uint16_t> live(p.vm().buffer().words.begin(), p.vm().buffer().words.end());
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Idle);
    // After the stop a display tick keeps the last live picture rather than clearing it.
    p.controller->onTimer2();
    QVERIFY(p.vm().valid());
    QCOMPARE(p.vm().buffer().source, SourceKind::Live);
    QVERIFY(std::equal(live.begin(), live.end(), p.vm().buffer().words.begin(), p.vm().buffer().words.end()));

    // Monitoring off clears the picture; on again, the last run is back.
    p.item("ToolButtonMonitor")->trigger();
    p.controller->onTimer2();
    QVERIFY(!p.vm().valid());
    p.item("ToolButtonMonitor")->trigger();
    p.controller->onTimer2();
    QVERIFY(p.vm().valid());
    QCOMPARE(p.vm().buffer().source, SourceKind::Live);
    QVERIFY(std::equal(live.begin(), live.end(), p.vm().buffer().words.begin(), p.vm().buffer().words.end()));
}

void FormViewTest::xZoomStepsAndExpandCompress() {
    Program p(false);
    // 10 blocks of 320 frames make 3200 frames, so each X zoom factor divides evenly.
    p.showSyntheticRecord(10, 320);  // 3200 frames
    QCOMPARE(p.vm().buffer().frames, 3200);

    // Zoom 16 gives 3200 / 16 = 200 frames on screen; the checked mark moves from zoom 4 to zoom
    // 16.
    p.item("menuXZoom16")->trigger();
    QCOMPARE(p.vs().xZoom, 16);
    QCOMPARE(p.vs().displayWidth, 200);
    QVERIFY(p.item("menuXZoom16")->isChecked());
    QVERIFY(!p.item("menuXZoom4")->isChecked());
    QVERIFY(p.vs().repaint);

    // Expand halves the width: 200 becomes 100, which is no fixed zoom, so the view goes to free
    // width and the free-width item shows the count.
    p.item("ToolButtonXExpand")->trigger();
    QCOMPARE(p.vs().xZoom, display::kFreeWidth);
    QCOMPARE(p.vs().displayWidth, 100);
    QVERIFY(p.item("menuXZoomAny")->isChecked());
    QVERIFY(!p.item("menuXZoom16")->isChecked());
    QCOMPARE(p.item("menuXZoomAny")->text(), u("显示任意点(100)"));
    // The large-scale item halves again, 100 to 50, and the item text follows.
    p.item("menuXScaleLarge")->trigger();
    QCOMPARE(p.vs().displayWidth, 50);
    QCOMPARE(p.item("menuXZoomAny")->text(), u("显示任意点(50)"));

    // Compress doubles the width back to 100; zoom 2 then gives 3200 / 2 = 1600.
    p.item("menuXScaleCompress")->trigger();
    QCOMPARE(p.vs().displayWidth, 100);
    p.item("menuXZoom2")->trigger();
    QCOMPARE(p.vs().displayWidth, 1600);
    // Compress from 1600 doubles to 3200, the whole record, which is zoom 1, so that fixed item is
    // checked again.
    p.item("ToolButtonXCompress")->trigger();
    QCOMPARE(p.vs().xZoom, 1);
    QCOMPARE(p.vs().displayWidth, 3200);
    QVERIFY(p.item("menuXZoom1")->isChecked());
    QVERIFY(!p.item("menuXZoomAny")->isChecked());

    // Previous screen goes back to a drawn screen.
    p.item("menuXZoom8")->trigger();
    p.form->waveformView()->refresh();
    p.item("menuXZoom4")->trigger();
    p.form->waveformView()->refresh();
    // Previous screen returns to the 400-wide screen, yet the mode becomes free width rather than
    // zoom 8.
    p.item("menuPreviousConf")->trigger();
    QCOMPARE(p.vs().displayWidth, 400);
    QVERIFY(p.item("menuXZoomAny")->isChecked());
}

void FormViewTest::scopeModeChecksStayExclusive() {
    Program p(false);
    // The eight scope items are paired by index with their modes in the two arrays below.
    p.showSyntheticRecord(4, 300);
    const char* items[] = {"menuScopeChannel", "menuScopeLine", "menuScope4", "menuScope8",
                           "menuScope16", "menuScopeAll", "menuScopeOverall", "menuScopePage"};
    const display::ScopeMode modes[] = {display::ScopeMode::Channel, display::ScopeMode::Line,
                                        display::ScopeMode::Group4,  display::ScopeMode::Group8,
                                        display::ScopeMode::Group16, display::ScopeMode::All,
                                        display::ScopeMode::AnalogBinary, display::ScopeMode::Page};
    // Channel mode is the starting mode for a record shown without a fault.
    QVERIFY(p.item("menuScopeChannel")->isChecked());
    // For each item in turn, exactly that item is checked and all seven others are not; the inner
    // loop checks all eight.
    for (int k = 0; k < 8; ++k) {
        // Twice: clicking the checked item keeps it checked.
        for (int twice = 0; twice < 2; ++twice) {
            p.item(items[k])->trigger();
            QCOMPARE(p.vs().scope, modes[k]);
            for (int j = 0; j < 8; ++j) QVERIFY2(p.item(items[j])->isChecked() == (j == k), items[j]);
        }
    }
    // Phase items are a pair of their own: choosing multiple unchecks single.
    p.item("menuPhaseMultiple")->trigger();
    QCOMPARE(p.vs().phase, display::PhaseMode::Multiple);
    QVERIFY(p.item("menuPhaseMultiple")->isChecked() && !p.item("menuPhaseSingle")->isChecked());
    // The one-axis item toggles: a second trigger turns both the flag and the check off.
    p.item("menuViewIn1Axial")->trigger();
    QVERIFY(p.vs().allOnOneAxis && p.item("menuViewIn1Axial")->isChecked());
    p.item("menuViewIn1Axial")->trigger();
    QVERIFY(!p.vs().allOnOneAxis && !p.item("menuViewIn1Axial")->isChecked());
}

void FormViewTest::binaryViewWithoutBinaryChannelsPostsTheNotice() {
    Program p(false);
    // The channel model has no binary channels, which is the case under test.
    QCOMPARE(p.state->configuration().channels.SW_Num, 0);
    p.showSyntheticRecord(4, 300);
    // Asking for the binary view is refused: the flag stays off and the analog item stays checked.
    p.item("menuViewSwitch")->trigger();
    QVERIFY(!p.vs().binaryView);
    QVERIFY(p.item("menuViewAnalog")->isChecked());
    QVERIFY(!p.item("menuViewSwitch")->isChecked());
    // The notice reaches panel 5 only on the next display tick.
    p.controller->onTimer2();
    QCOMPARE(p.panel(5), u(display::kNoBinaryChannels));
}

void FormViewTest::freeWidthAndDivisionsTakeTheTypedValue() {
    Program p(false);
    p.showSyntheticRecord(10, 300);
    std::string asked, prompt, value, answer;
    // Replaces the input dialog: it records the title, prompt and shown value and answers with
    // whatever `answer` holds at that moment, so each trigger below can be fed its own text.
    p.form->setTextAsker([&](const std::string& t, const std::string& pr, const std::string& v) {
        asked = t;
        prompt = pr;
        value = v;
        return std::optional<std::string>(answer);
    });
    // The dialog is opened with the current width as its starting value.
    const int before = p.vs().displayWidth;
    answer = "123";
    p.item("menuXZoomAny")->trigger();
    QCOMPARE(u(asked), u(display::kFreeWidthTitle));
    // The maximum offered is the record's 3000 frames (10 blocks of 300).
    QCOMPARE(u(prompt), u("点数(最大3000):   "));
    QCOMPARE(value, std::to_string(before));
    QCOMPARE(p.vs().displayWidth, 123);
    QCOMPARE(p.item("menuXZoomAny")->text(), u("显示任意点(123)"));
    QVERIFY(p.item("menuXZoomAny")->isChecked());
    // A non-numeric answer leaves the width at 123.
    answer = "many";
    p.item("menuXZoomAny")->trigger();
    QCOMPARE(p.vs().displayWidth, 123);

    answer = "8";
    p.item("menuDispScale")->trigger();
    QCOMPARE(u(asked), u(display::kDivisionsTitle));
    QCOMPARE(p.vs().xDivisions, 8);
    QCOMPARE(p.item("menuDispScale")->text(), u("X刻度数(=8)"));
    // Typing 2 yields 5 divisions, not the earlier 8, so a low entry is not just refused.
    answer = "2";
    p.item("menuDispScale")->trigger();
    QCOMPARE(p.vs().xDivisions, 5);

    answer = "250";
    // The play interval is typed in milliseconds; the slow-play item then doubles it, 250 to 500,
    // and the text follows.
    p.item("menuPlayInterval")->trigger();
    QCOMPARE(p.vs().playInterval, 250);
    QCOMPARE(p.item("menuPlayInterval")->text(), u("播放时间间隔(250ms)"));
    p.item("menuSlowPlay")->trigger();
    QCOMPARE(p.item("menuPlayInterval")->text(), u("播放时间间隔(500ms)"));
    answer = "4";
    // The divisor sets what part of a screen one play step moves, shown in the item text as a
    // fraction.
    p.item("menuPlayInc")->trigger();
    QCOMPARE(p.vs().playDivisor, 4);
    QCOMPARE(p.item("menuPlayInc")->text(), u("每次移动整屏的1/4"));
}

void FormViewTest::yZoomStepsAndDisplayKind() {
    Program p(false);
    p.showSyntheticRecord(4, 300);
    // Y zoom works like X: fixed items are exclusive, expand doubles 10 to 20, and two compress
    // steps halve it to 10 and then 5.
    p.item("menuYZoom10")->trigger();
    QCOMPARE(p.vs().yZoom, 10);
    QVERIFY(p.item("menuYZoom10")->isChecked() && !p.item("menuYZoom1")->isChecked());
    p.item("ToolButtonYExpand")->trigger();
    QCOMPARE(p.vs().yZoom, 20);
    QVERIFY(p.item("menuYZoom20")->isChecked() && !p.item("menuYZoom10")->isChecked());
    p.item("menuYScaleCompress")->trigger();
    p.item("menuYScaleCompress")->trigger();
    QCOMPARE(p.vs().yZoom, 5);
    QVERIFY(p.item("menuYZoom5")->isChecked());

    // AC display is checked at start; AC and DC are an exclusive pair backed by the single
    // dcDisplay flag.
    QVERIFY(p.item("menuAC")->isChecked() && !p.item("menuDC")->isChecked());
    p.item("menuDC")->trigger();
    QVERIFY(p.vs().dcDisplay);
    QVERIFY(p.item("menuDC")->isChecked() && !p.item("menuAC")->isChecked());
    p.item("menuAC")->trigger();
    QVERIFY(!p.vs().dcDisplay);

    // The white background item toggles its flag and check together.
    p.item("menuWhiteBG")->trigger();
    QVERIFY(p.vs().whiteBackground && p.item("menuWhiteBG")->isChecked());
    p.item("menuWhiteBG")->trigger();
    QVERIFY(!p.vs().whiteBackground && !p.item("menuWhiteBG")->isChecked());
}

void FormViewTest::playbackMovesTheScreenAndStops() {
    Program p(false);
    p.showSyntheticRecord(10, 300);
    // Zoom 8 of 3000 frames gives a width of 375.
    p.item("menuXZoom8")->trigger();  // width 375
    p.vm().setXPosition(1000);
    // Playback 1 runs towards older data, so each tick lowers the X start.
    p.item("ToolButtonPlayForward")->trigger();  // towards older data
    QCOMPARE(p.vs().playback, 1);
    QVERIFY(p.form->playTimer()->isActive());
    QCOMPARE(p.form->playTimer()->interval(), p.vs().playInterval);
    p.form->onTimerPlay();
    // One step is a ninth of the width with integer division: 375 / 9 = 41, so 1000 becomes 959.
    QCOMPARE(p.vs().xStart, 1000 - 375 / 9);
    // Clicking again stops it.
    p.item("menuPlayForward")->trigger();
    QCOMPARE(p.vs().playback, 0);
    QVERIFY(!p.form->playTimer()->isActive());

    // Towards newer data it stops at the end.
    p.item("menuPlayBack")->trigger();
    QCOMPARE(p.vs().playback, 2);
    for (int i = 0; i < 100 && p.vs().playback != 0; ++i) p.form->onTimerPlay();
    QCOMPARE(p.vs().playback, 0);
    // It stops with the screen flush at the end: 3000 − 375 = 2625, and the timer stops with it.
    QCOMPARE(p.vs().xStart, 3000 - 375);
    QVERIFY(!p.form->playTimer()->isActive());
}

void FormViewTest::playbackIsRefusedDuringARun() {
    Program p(false);
    // With nothing shown, play is refused and the next display tick posts the no-waveform notice.
    p.item("menuPlayForward")->trigger();
    QCOMPARE(p.vs().playback, 0);
    p.controller->onTimer2();
    QCOMPARE(p.panel(5), u(display::kNoWaveform));

    // During a run play is refused as well, with its own notice, even with the live ring in the
    // view.
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    p.controller->onTimerOscil();
    p.controller->onTimer2();
    p.item("ToolButtonPlayBack")->trigger();
    QCOMPARE(p.vs().playback, 0);
    QVERIFY(!p.form->playTimer()->isActive());
    p.controller->onTimer2();
    QCOMPARE(p.panel(5), u(display::kNoPlayDuringRun));
}

void FormViewTest::xScrollBarFollowsBufferAndWidth() {
    Program p(false);
    QScrollBar* bar = p.form->scrollBarX();
    // With no record the bar has nothing to scroll: maximum 0.
    QCOMPARE(bar->maximum(), 0);
    p.showSyntheticRecord(10, 320);  // 3200 frames
    p.item("menuXZoom4")->trigger();  // width 800
    QCOMPARE(p.vs().displayWidth, 800);
    QCOMPARE(bar->minimum(), 0);
    // The range is frames minus width, 3200 − 800 = 2400, and the page step is 90% of the width,
    // 720.
    QCOMPARE(bar->maximum(), 3200 - 800);
    QCOMPARE(bar->pageStep(), 720);
    QCOMPARE(bar->value(), p.vs().xStart);

    // Moving the bar moves the screen.
    p.vm().state().repaint = false;
    bar->setValue(1234);
    QCOMPARE(p.vs().xStart, 1234);
    QVERIFY(p.vs().repaint);
    // A page step moves the screen by the bar's page step, 1234 to 1954.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(p.vs().xStart, 1234 + 720);

    // A zoom that moves the X start moves the bar with it.
    bar->setValue(2400);
    // From start 2400 at width 1600 the screen would pass the end, so the start is pulled back to
    // 3200 − 1600 = 1600, and the bar's maximum, value and page step (1440) follow.
    p.item("menuXZoom2")->trigger();  // width 1600: the start is pulled back to 1600
    QCOMPARE(p.vs().xStart, 1600);
    QCOMPARE(bar->maximum(), 1600);
    QCOMPARE(bar->value(), 1600);
    QCOMPARE(bar->pageStep(), 1440);
    // Zoom 1 shows all 3200 frames: range 0 and start 0.
    p.item("menuXZoom1")->trigger();
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(p.vs().xStart, 0);

    // The page step is limited to what the bar can take.
    p.showSyntheticRecord(400, 600);  // 240000 frames
    QCOMPARE(p.vs().displayWidth, 240000);
    QCOMPARE(bar->pageStep(), 65535);
    // Zoom 16 gives 15000 frames wide: range 225000 and page step 13500.
    p.item("menuXZoom16")->trigger();  // width 15000
    QCOMPARE(bar->maximum(), 240000 - 15000);
    QCOMPARE(bar->pageStep(), 13500);

    // Playback moves the bar.
    bar->setValue(100000);
    p.item("menuPlayForward")->trigger();
    p.form->onTimerPlay();
    // One play step is 15000 / 9 = 1666, so the start goes to 98334, and the bar follows.
    QCOMPARE(p.vs().xStart, 100000 - 15000 / 9);
    QCOMPARE(bar->value(), p.vs().xStart);
    // Triggering play again stops the timer before the program is torn down.
    p.item("menuPlayForward")->trigger();
}

void FormViewTest::channelAndYOffsetScrollBarsFollowTheModes() {
    Program p(false);
    p.showSyntheticRecord(4, 300);
    QScrollBar* chn = p.form->scrollBarChannel();
    QScrollBar* yoff = p.form->scrollBarYOffset();
    // At least two analog channels are needed for the bar to move to the second channel.
    const int analog = p.vm().tables().analog;
    QVERIFY(analog >= 2);
    // In channel mode the channel bar runs over the analog channels, 0 to analog − 1.
    QCOMPARE(chn->maximum(), analog - 1);
    chn->setValue(1);
    QCOMPARE(p.vs().beginTrace, 1);
    p.item("menuScopePage")->trigger();
    // In page mode its range covers the user pages plus one, reaching userPages + 1.
    QCOMPARE(chn->maximum(), p.vm().tables().userPages + 1);
    p.item("menuScopeAll")->trigger();
    QCOMPARE(chn->value(), 0);  // the all mode starts at the first channel

    // At Y zoom 1 the offset bar spans −1 to 1; zoom 10 gives ±23.
    QCOMPARE(yoff->minimum(), -1);
    QCOMPARE(yoff->maximum(), 1);
    p.item("menuYZoom10")->trigger();
    QCOMPARE(yoff->maximum(), 23);
    QCOMPARE(yoff->minimum(), -23);
    yoff->setValue(5);
    // The bar and the state have opposite signs: bar 5 is offset −5.
    QCOMPARE(p.vs().yOffset, -5);
    // Doubling the zoom doubles the position, 5 to 10, and the range becomes ±48.
    p.item("menuYZoom20")->trigger();  // the position scales with the zoom
    QCOMPARE(yoff->maximum(), 48);
    QCOMPARE(yoff->value(), 10);
    QCOMPARE(p.vs().yOffset, -10);
}

void FormViewTest::scaleAndGridSwitchesToggle() {
    Program p(false);
    p.showSyntheticRecord(4, 300);
    // Each switch pairs a menu item with the ViewState flag it must mirror, read through a member
    // pointer.
    struct Switch {
        const char* item;
        bool display::ViewState::*flag;
    };
    const Switch switches[] = {
        {"menuViewXScale", &display::ViewState::detailedScale},
        {"menuViewScaleAlways", &display::ViewState::scaleAlways},
        {"menuViewGridLine", &display::ViewState::gridLinesOff},
        {"menuViewGridPoint", &display::ViewState::dottedGrid},
    };
    for (const Switch& sw : switches) {
        QAction* a = p.item(sw.item);
        QVERIFY2(a->isEnabled() && a->isCheckable(), sw.item);
        // Each flag's starting state must match its check mark before the toggle.
        const bool before = p.vs().*sw.flag;
        QCOMPARE(a->isChecked(), before);
        // Cleared so that the check below proves this toggle itself asked for a repaint.
        p.vm().state().repaint = false;
        a->trigger();
        QCOMPARE(p.vs().*sw.flag, !before);
        QCOMPARE(a->isChecked(), !before);
        QVERIFY(p.vs().repaint);
        // The other switches are untouched.
        for (const Switch& other : switches)
            if (other.item != sw.item) QCOMPARE(p.item(other.item)->isChecked(), p.vs().*other.flag);
    }
    // The toggled state is packed into settings; the expected values are those of the four flags
    // after one toggle each.
    config::ViewSettings v;
    config::MarkSettings m;
    display::stateToSettings(p.vs(), v, m);
    QCOMPARE(v.IDViewXScale, 0);
    QCOMPARE(v.IDViewScaleAlways, 1);
    QCOMPARE(v.IDViewGridLine, 1);
    QCOMPARE(v.IDViewGridPoint, 1);
    // Gridlines-off was turned on in the loop; one more trigger turns it off again.
    p.item("menuViewGridLine")->trigger();
    QVERIFY(!p.vs().gridLinesOff && !p.item("menuViewGridLine")->isChecked());
}

void FormViewTest::algorithmRecordShowsTheTriggerPage() {
    Program p(false);
    // Algorithm 3 watches channels 2 and 0 with analog channel 1 attached and no binary channels.
    config::TriggerAlgorithm& a = p.state->configuration().triggers.algorithms[3];
    a.UsedChn = 2;
    a.Channel = {2, 0};
    a.AssAnalogChnNum = 1;
    a.AssAnalogChn = {1};
    a.AssSWChnNum = 0;
    recording::HistoryRecord r;
    r.frameWords = p.state->configuration().channels.numChn();
    r.framesPerBlock = 300;
    r.blocks = 4;
    r.words.assign(static_cast<std::size_t>(r.blocks) * r.framesPerBlock * r.frameWords, 0x8000);
    r.triggerBlock = 1;
    r.sampleRate = 10000.0f;
    // A record that names algorithm 3 and channel 2 as its trigger; its trigger page lists the
    // algorithm's channels and then its attached channel: 2, 0, 1.
    r.triggerKind = 2;
    r.triggerChannel = 2;
    r.algorithmNo = 3;
    p.form->showRecord(std::move(r));

    const display::ChannelTables& t = p.vm().tables();
    QCOMPARE(p.vs().scope, display::ScopeMode::Page);
    QCOMPARE(p.vs().beginTrace, t.triggerPageIndex());
    // The channel bar is moved to the trigger page along with the state.
    QCOMPARE(p.form->scrollBarChannel()->value(), t.triggerPageIndex());
    QCOMPARE(t.pages.at(t.triggerPageIndex()).entries, (std::vector<int32_t>{2, 0, 1}));
    QVERIFY(p.item("menuScopePage")->isChecked());

    // A manual record leaves the scope mode alone.
    p.item("menuScopeChannel")->trigger();
    p.showSyntheticRecord(4, 300);
    QCOMPARE(p.vs().scope, display::ScopeMode::Channel);
}

void FormViewTest::storedRecordsOwnTheirWordsAndBorrowTheirConfiguration() {
    Program p(false);
    config::Configuration& cfg = p.state->configuration();
    // A record file made on another machine: 2 analog channels at 4 kHz.
    config::Configuration other = cfg;
    other.channels.Analog_Num = 2;
    other.channels.SW_Num = 0;
    other.channels.analog[0].ChnName = "外来";
    other.card.NumChn = 2;
    const config::ConfigRecord image = config::packConfigRecord(other, 0);
    // Three blocks of 100 frames with 2 words each make the 600 words; all words hold `value`, so
    // each record can be told apart by its first word.
    auto record = [&](uint16_t value) {
        recording::HistoryRecord r;
        r.frameWords = 2;
        r.framesPerBlock = 100;
        r.blocks = 3;
        r.words.assign(600, value);
        r.sampleRate = 4000.0f;
        r.triggerTime = 45000.5;
        r.configRecord.assign(image.begin(), image.end());
        return r;
    };
    // Showing a file record with its own image puts that configuration in place of the machine's:
    // the first channel's name, and a channel rate taken from the record's 4000.
    p.form->showStoredRecord(record(0x900), recording::ShownSource::File, "/data/F20240101000000.DAT");
    QVERIFY(p.form->showingRecord());
    QVERIFY(p.controller->borrowed());
    QCOMPARE(p.item("menuSysParam")->text(), u("临时参数(&P)"));
    QCOMPARE(cfg.channels.analog[0].ChnName, std::string("外来"));
    QCOMPARE(cfg.card.ChnFrq, 4000.0f);
    QCOMPARE(p.form->shownRecordFile(), std::string("/data/F20240101000000.DAT"));
    QVERIFY(p.form->memo()->toPlainText().contains(u("选中历史数据:")));
    QCOMPARE(p.vm().buffer().source, SourceKind::Record);

    // Rewritten in place, the view reads the new words.
    recording::HistoryRecord* shown = p.form->shownData().editableRecord();
    std::fill(shown->words.begin(), shown->words.end(), uint16_t{0x901});
    p.form->shownDataChanged();
    QCOMPARE(p.vm().buffer().words[0], uint16_t{0x901});

    // An analysis set replaces it; restoring the machine's configuration
    // drops the set, which stood on the borrowed one.
    p.form->showStoredRecord(record(0x902), recording::ShownSource::Analysis, {});
    QVERIFY(p.form->shownRecordFile().empty());
    QCOMPARE(p.vm().buffer().words[0], uint16_t{0x902});
    // Restoring the machine's configuration also drops the shown set, since it was read with the
    // borrowed one, and leaves the view empty.
    p.item("menuRestoreConfig")->trigger();
    QVERIFY(!p.controller->borrowed());
    QVERIFY(!p.form->showingRecord());
    QVERIFY(!p.vm().valid());
    QCOMPARE(cfg.channels.analog[0].ChnName, std::string("Chn0"));
}

void FormViewTest::fileNamedAtStartIsShownWithItsChannels() {
    Program p(false);
    const std::filesystem::path dir = p.dir.path();
    // Both halves of the sample COMTRADE pair are copied into the program's directory, and the
    // .cfg path is named at start.
    std::filesystem::copy_file(std::string(COMTRADE_TEST_DIR) + "/sample_bin.cfg", dir / "s.cfg");
    std::filesystem::copy_file(std::string(COMTRADE_TEST_DIR) + "/sample_bin.dat", dir / "s.dat");
    QVERIFY(app::openAtStart(*p.form, *p.controller, (dir / "s.cfg").string(), ""));
    // The imported record, with the COMTRADE file's channels, as a history record.
    QVERIFY(p.form->showingRecord());
    // The imported record has 5 frames, 4 analog and 16 binary channels, and brings its channel
    // names, units and rate into the configuration as borrowed settings.
    QCOMPARE(p.vm().buffer().frames, 5);
    QCOMPARE(p.vm().tables().analog, 4);
    QCOMPARE(p.vm().tables().binary, 16);
    const config::ChannelModel& m = p.state->configuration().channels;
    QCOMPARE(m.analog[0].ChnName, std::string("VA"));
    QCOMPARE(m.analog[3].ChnUnits, std::string("kV"));
    QCOMPARE(m.sw[15].SWName, std::string("ST_16"));
    QCOMPARE(p.state->configuration().card.ChnFrq, 15360.0f);
    QVERIFY(p.controller->borrowed());
    QCOMPARE(p.item("menuSysParam")->text(), u("临时参数(&P)"));
    QCOMPARE(p.form->windowTitle(), u("一号站--历史数据:2017-01-07 15:35:41"));
    QVERIFY(p.form->memo()->toPlainText().contains(u("选中历史数据:2017-01-07 15:35:41")));
    // Restoring the machine configuration brings its channels back.
    p.item("menuRestoreConfig")->trigger();
    QCOMPARE(p.state->configuration().channels.analog[0].ChnName, std::string("Chn0"));

    // A file that cannot be shown: a message says why, and nothing changes.
    Program q(false);
    QString said;
    // Runs once the message box's own event loop starts: it keeps the title and text and accepts
    // the box, so openAtStart can return.
    QTimer::singleShot(0, [&said] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    const std::string absent = (dir / "absent.cff").string();
    // The file does not exist; the open fails, the message gives the reason and the path, and no
    // record or borrowed configuration is left.
    QVERIFY(!app::openAtStart(*q.form, *q.controller, absent, ""));
    QVERIFY(said.startsWith(u("不能打开文件|") + QString::fromStdString(absent)));
    QVERIFY(!q.form->showingRecord());
    QVERIFY(!q.controller->borrowed());
}

QTEST_MAIN(FormViewTest)
#include "form_view_test.moc"
