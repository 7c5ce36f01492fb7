// What the history window tests share: a window context whose block ring
// and view the test sets, records of a known layout in the context's record
// folder, the ways to read the history dialog and a record file back, and
// the test class whose cases the three sources define.
#pragma once

#include <QApplication>
#include <QListWidget>
#include <QObject>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <string>

#include "../../config/ui/dialog_input.h"
#include "../../config/ui/window_test_support.h"
#include "../record_fixture.h"
#include "app/form_main.h"
#include "base/gbk.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/ui/command_registry.h"
#include "display/view_model.h"
#include "recording/record_file.h"
#include "recording/ui/form_fault.h"
#include "recording/ui/form_file_info.h"
#include "recording/ui/history_windows.h"

namespace movanta::testing::historywindows {

using movanta::testing::child;
using movanta::testing::click;
using movanta::testing::keepShot;
using movanta::testing::typeAndLeave;
using recording::fixture::Bytes;
namespace fs = std::filesystem;

inline QString u(const char* s) {
    return QString::fromUtf8(s);
}
inline QString u(const std::string& s) {
    return QString::fromStdString(s);
}

inline const double kTrigger = base::toOleDate({2004, 7, 12, 23, 52, 22, 0});
inline constexpr const char* kName = "F20040712235222.DAT";

/// A context whose block ring, view and fault recording the test sets.
class HistoryContext : public TestWindowContext {
public:
    HistoryContext() : TestWindowContext(0) {}
    const display::ViewModel* viewModel() const override { return &view; }
    configui::BlockRing blockRing() override { return ring; }
    void setTestCondition(const std::string& text) override { testCondition = text; }

    display::ViewModel view;
    configui::BlockRing ring;
    std::string testCondition;
};

/// Records of 2 analog and 3 switch channels (3 words a frame), 4 frames a
/// block, 1000 Hz, the trigger in block 1 at frame 2; the context's
/// configuration describes the same blocks.
struct Fixture {
    HistoryContext ctx;
    ScriptedPrompts prompts;
    configui::CommandRegistry reg;
    fs::path records;
    config::Configuration recCfg = recording::fixture::makeConfig(2, 3, 4);
    config::ConfigRecord recImage = config::packConfigRecord(recCfg, 0);

    Fixture() {
        records = ctx.folder() / "records";
        fs::create_directories(records);
        ctx.cfg.SavePath = records.string() + "/";
        ctx.cfg.channels.Analog_Num = 2;
        ctx.cfg.channels.SW_Num = 3;
        ctx.cfg.card.NumChn = 3;
        ctx.cfg.card.NumSamp = 4;
        ctx.cfg.card.ChnFrq = 1000.0f;
        recordingui::registerHistoryWindows(ctx, reg);
    }

    recording::RecordHeader header(int blocks) const {
        recording::RecordHeader h = recording::fixture::headerFor(recCfg, blocks);
        h.TriggerTime = kTrigger;
        return h;
    }
    Bytes data(const recording::RecordHeader& h) const {
        return recording::fixture::patternData(static_cast<std::size_t>(h.DataBytes));
    }
    Bytes record(const recording::RecordHeader& h, const std::string& text = "试验记录") const {
        const std::string gbk = base::utf8ToGbk(text);
        return recording::fixture::assemble(h, data(h), recImage, static_cast<int32_t>(gbk.size()),
                                            gbk);
    }
    void write(const std::string& name, const Bytes& b) const {
        recording::fixture::writeFile(records / name, b);
    }

    recordingui::TFormFault* openFault() {
        reg.run("menuSelectFault");
        auto* d = ctx.mainWindow()->findChild<recordingui::TFormFault*>("FormFault");
        return d && d->isVisible() ? d : nullptr;
    }
    recordingui::TFormFileInfo* fileInfo() {
        auto* d = ctx.mainWindow()->findChild<recordingui::TFormFileInfo*>("FormFileInfo");
        return d && d->isVisible() ? d : nullptr;
    }
};

inline QListWidget* list(QWidget& d) {
    return child<QListWidget>(d, "FileListBox1");
}
inline void select(QWidget& d, const char* name) {
    const auto found = list(d)->findItems(u(name), Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), name);
    list(d)->setCurrentItem(found.front());
}
inline QString field(QWidget& d, const char* name) {
    return child<QLineEdit>(d, name)->text();
}

/// The sample bytes of blocks first … last of `data` (`blockBytes` each).
inline Bytes blocksOf(const Bytes& data, std::size_t blockBytes, int first, int last) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(first * blockBytes),
                 data.begin() + static_cast<std::ptrdiff_t>((last + 1) * blockBytes));
}
inline Bytes dataOfFile(const Bytes& file, const recording::RecordHeader& h) {
    return Bytes(file.begin() + 92, file.begin() + 92 + h.DataBytes);
}
/// What `movanta-rec COMMAND FILE` prints; empty when it fails.
inline QString recordTool(const char* command, const fs::path& file) {
    QProcess tool;
    tool.start(u(MOVANTA_REC), {u(command), u(file.string())});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}
inline std::string userTextOf(const fs::path& file) {
    recording::FileSource src(file.string());
    const auto h = recording::readHeader(src);
    if (!h) return "(no header)";
    const auto t = recording::readUserText(src, *h);
    return t ? base::gbkToUtf8(t->gbk) : "(no text)";
}

}  // namespace movanta::testing::historywindows

class HistoryWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setFont(movanta::app::TFormMain::appFont());
        m_cwd = std::filesystem::current_path();
    }
    // A save makes the record directory current; the test's folder goes away.
    void cleanup() { std::filesystem::current_path(m_cwd); }

    void checkReportOfEachKindOfFile();
    void blocksThreeToFiveOfATenBlockRecord();
    void deleteAsksFirst();
    void updatingTheUserText();
    void repairOfACutRecord();
    void savingTheRing();
    void savingTheDisplayedRangeOfALoadedRecord();
    void saveDialogNamesAndRefusals();
    void testConditionWindow();
    void inTheRealMainWindow();

private:
    std::filesystem::path m_cwd;
};
