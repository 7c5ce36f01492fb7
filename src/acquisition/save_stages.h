// The saving parts of per-block processing: continuous saving of a recorder
// run (chosen in the recorder dialog, or on the command line for one start)
// and scheduled saving on the schemes' timetable. Their texts go to the
// window through Host.
#pragma once

#include <optional>
#include <string>

#include "acquisition/block_stages.h"
#include "acquisition/host.h"
#include "config/settings.h"
#include "recording/continuous_save.h"
#include "recording/schedule_save.h"

namespace movanta::acquisition {

/// What to save continuously, for one run.
struct ContinuousChoice {
    std::string file;
    std::string backup;   // empty: no backup
    int32_t minutes = 10;  // backup interval
};

/// "存盘文件大小:" + KB + "KB" + ", 记录时间约" + the duration of the
/// run's `EndBlock` blocks.
std::string continuousSizeText(int numChn, int numSamp, int32_t endBlock, double rate);
/// The question before a run saves continuously: text and caption.
std::pair<std::string, std::string> continuousQuestion(const ContinuousChoice& c, const std::string& sizeText);
/// Blocks between backups: trunc(minutes × 60 / block duration); ≤ 0 → 1.
int32_t continuousBackupBlocks(int32_t minutes, int numSamp, double rate);

class ContinuousStage : public BlockStages {
public:
    ContinuousStage(config::Configuration& cfg, Host& host, int variant);

    /// The command line's choice: the next recorder start saves to it
    /// without asking, whatever the dialog chose (that start only).
    void setOneStart(ContinuousChoice c) { m_oneStart = std::move(c); }

    StartAnswer recorderStarting(const RunStart& run) override;
    void recorderStartFailed() override;
    StopAnswer recorderStopped() override;
    void dataLost() override { m_save.noteDataLost(); }
    void continuousSave(const BlockContext& ctx) override;

    recording::ContinuousSave& save() { return m_save; }
    bool saving() const { return m_saving; }

private:
    config::Configuration& m_cfg;
    Host& m_host;
    int m_variant;
    std::optional<ContinuousChoice> m_oneStart;
    bool m_saving = false;
    bool m_failureLogged = false;
    recording::ContinuousSave m_save;
};

class ScheduleStage : public BlockStages {
public:
    ScheduleStage(config::Configuration& cfg, Host& host, int variant);

    void startChecked(const RunStart& run) override;
    void runStopping() override;
    void dataLost() override { m_schedule.noteDataLost(); }
    void scheduledSave(const BlockContext& ctx) override;

    recording::ScheduleSaveObj& schedule() { return m_schedule; }

private:
    config::Configuration& m_cfg;
    Host& m_host;
    int m_variant;
    recording::ScheduleSaveObj m_schedule;
};

}  // namespace movanta::acquisition
