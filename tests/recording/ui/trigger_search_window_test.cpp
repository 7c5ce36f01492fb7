// The trigger-point search from the main window's menu: on a record the
// program wrote itself for an AC over-threshold trigger (the recorder run
// over a replayed signal whose amplitude steps up), the search finds the
// algorithm's first firing frame within the confirmation window of the
// recorded trigger point, logs it and marks it in the view; without a stored
// record it only posts its notice.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest/QtTest>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../../app/recorder_program.h"
#include "acquisition/run_controller.h"
#include "app/form_main.h"
#include "base/numbers.h"
#include "config/config_record.h"
#include "display/ui/waveform_view.h"
#include "recording/history.h"
#include "recording/record_file.h"
#include "recording/ui/recording_windows.h"

using namespace movanta;

namespace {

namespace fs = std::filesystem;

/// One AC over-threshold algorithm on channel 0 (set point 0.1 V), 12 kHz
/// per channel (240 points a cycle), 600 frames a block, confirmation 4,
/// 100 ms before the trigger point in the record.
constexpr const char* kSettings = R"([Movanta]
[ADCard]
"FrqSamp"=dword:00002ee0
"NumSamp"=dword:00000258
[Algorithm]
"ConfirmTriggerNum"=dword:00000004
"IDStartAnalog"=dword:00000001
"IDPreventSameAlgorithm"=dword:00000001
"Algorithm_Num"=dword:00000001
"Type0"=dword:00000005
"UsedChn0"=dword:00000001
"Channel0_0"=dword:00000000
"SetPointNum0"=dword:00000001
"SetPoint0_0"=hex:9a,99,99,99,99,99,b9,3f
"PreRecordTime0"=dword:00000064
"RecordTime0"=dword:000000c8
"CompressRecordTime0"=dword:00000000
)";

constexpr int kReplayBlocks = 30;
constexpr int64_t kStep = 10 * 600 + 137;  // the amplitude steps up here

/// A replay file for `c`: a 50 Hz sine on channel 0 of 0.05 V RMS, then of
/// 0.5 V RMS from frame kStep on; the other words at the zero code.
void writeReplay(const config::Configuration& c, const std::string& path) {
    const int words = c.card.NumChn;
    const int perBlock = c.card.NumSamp;
    const double z = c.card.VZero, span = c.card.VMax - c.card.VZero;
    std::vector<uint8_t> data;
    for (int64_t n = 0; n < int64_t{kReplayBlocks} * perBlock; ++n)
        for (int w = 0; w < words; ++w) {
            const double rms = n < kStep ? 0.05 : 0.5;
            const double v = w == 0 ? z + rms * std::sqrt(2.0) / 5.0 * span * std::sin(2 * M_PI * n / 240.0) : z;
            const auto code = static_cast<uint16_t>(std::lround(v));
            data.push_back(static_cast<uint8_t>(code & 0xFF));
            data.push_back(static_cast<uint8_t>(code >> 8));
        }
    recording::RecordHeader h;
    h.FrameWords = static_cast<int16_t>(words);
    h.Total_Line = c.channels.Total_Line;
    h.Analog_Num = c.channels.Analog_Num;
    h.SW_Num = c.channels.SW_Num;
    h.NumSamp = perBlock;
    h.SampleRate = c.card.ChnFrq;
    h.ADBit = c.card.ADBit;
    h.TotalBlocks = kReplayBlocks;
    h.DataBytes = static_cast<int32_t>(data.size());
    const config::ConfigRecord rec = config::packConfigRecord(c, 0);
    if (!recording::writeRecordFile(path, h, data, {}, rec, "")) qFatal("replay file not written");
}

struct Program : testing::RecorderProgram {
    explicit Program(const std::string& replay)
        : RecorderProgram(kSettings, [replay](config::Configuration& c) {
              c.recorder.MaxBlock = 60;
              writeReplay(c, replay);
              c.card.SimulateAD = 1;
              c.card.SimulateType = 1;
              c.card.SimulateFile = replay;
          }, {}, [](app::TFormMain& f) { recordingui::registerRecordingWindows(f, f.commands()); }) {}
    std::string log() const { return form->memo()->toPlainText().toStdString(); }
};

}  // namespace

class TriggerSearchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(app::TFormMain::appFont()); }
    void findsTheRecordedTriggerInARecordTheProgramWrote();
    void withoutAStoredRecordOnlyTheNotice();
};

void TriggerSearchWindowTest::findsTheRecordedTriggerInARecordTheProgramWrote() {
    testing::TempDir replayDir;
    const std::string replay = (replayDir.path() / "replay.DAT").string();
    Program p(replay);
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), acquisition::RunState::Recorder);
    for (int i = 0; i < kReplayBlocks + 5 && p.controller->runState() != acquisition::RunState::Idle; ++i)
        p.blocks(1);
    if (p.controller->runState() != acquisition::RunState::Idle) p.item("menuStartMovanta")->trigger();
    p.stage->waitForWriter();

    // The record file the run wrote, loaded as the history dialog loads it.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(p.records()))
        if (e.path().extension() == ".DAT") files.push_back(e.path());
    QVERIFY2(files.size() == 1, p.log().c_str());
    recording::FileSource file(files.front().string());
    recording::LoadOutcome loaded = recording::loadHistoryRecord(file, true, 0, 0);
    QVERIFY(loaded.record);
    QCOMPARE(loaded.record->triggerKind, 2);
    const recording::HistoryRecord& r = *loaded.record;
    const int64_t triggerFrame = int64_t{r.triggerBlock} * r.framesPerBlock + r.triggerOffset;
    const double rate = r.sampleRate;
    p.form->showStoredRecord(std::move(*loaded.record), recording::ShownSource::File, files.front().string());

    p.form->memo()->clear();
    QVERIFY(p.item("menuSearchAlgorithm")->isEnabled());
    p.item("menuSearchAlgorithm")->trigger();
    const std::string log = p.log();
    QVERIFY2(log.find("注：开始搜索所有算法的触发点，计算采用精确算法。") != std::string::npos, log.c_str());
    std::smatch m;
    QVERIFY2(std::regex_search(log, m, std::regex("算法0: [^\n]*,类型:交流信号过大\n   触发于点 (-?[0-9]+),(-?[0-9]+\\.[0-9]{2}) ms")),
             log.c_str());
    const int64_t found = std::stoll(m[1]);
    // The recorder judges every half cycle and fires at the fourth point in
    // a row: the first firing frame lies within those four points before
    // the recorded trigger point.
    const int64_t window = 4 * 120;
    QVERIFY2(found <= triggerFrame && found >= triggerFrame - window,
             (std::to_string(found) + " vs trigger " + std::to_string(triggerFrame)).c_str());
    // The record holds the quiet cycles before the step: the search did
    // not merely fire at the first full cycle.
    QVERIFY(found > 240);
    QCOMPARE(m[2].str(), base::formatFixed(static_cast<double>(found - triggerFrame) / rate * 1000.0, 2));
    QVERIFY2(log.find("注：共搜索到 1 个触发点！") != std::string::npos, log.c_str());

    // The point is marked in the view.
    const display::ViewBuffer& b = p.form->waveformView()->viewModel().buffer();
    QCOMPARE(b.triggerMarks.size(), std::size_t{1});
    QCOMPARE(int64_t{b.triggerMarks[0].frame}, found);
    QCOMPARE(b.triggerMarks[0].algorithmType, 5);
}

void TriggerSearchWindowTest::withoutAStoredRecordOnlyTheNotice() {
    testing::TempDir replayDir;
    Program p((replayDir.path() / "replay.DAT").string());
    p.form->memo()->clear();
    p.item("menuSearchAlgorithm")->trigger();
    p.controller->onTimer2();
    QCOMPARE(p.form->panel(acquisition::kPanelNotice)->text(), QString::fromUtf8("错误：请先选中历史数据!"));
    QVERIFY(p.log().find("开始搜索") == std::string::npos);
}

QTEST_MAIN(TriggerSearchWindowTest)
#include "trigger_search_window_test.moc"
