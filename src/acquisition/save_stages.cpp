/*
 * Carries out continuous and scheduled saving as block stages of a run. At a recorder start,
 * ContinuousStage decides whether to save: it uses a one-start choice if there is one, else the
 * dialog settings. It asks first unless the choice came from the command line, then opens the file
 * with the configuration record packed at that moment. It writes each recorder block and closes
 * the file when the run stops or the start fails. ScheduleStage prepares the timetable once the
 * start checks pass, writes every block while the schedule is enabled and closes all its files
 * when the run stops. Both report through the host's event log.
 */
#include "acquisition/save_stages.h"

#include <cmath>

#include "base/ole_date.h"
#include "config/config_record.h"
#include "display/mark_text.h"

namespace movanta::acquisition {

namespace {

/// Header and configuration record of a continuous file.
constexpr int64_t kContinuousOverhead = 39876;

}  // namespace

std::string continuousSizeText(int numChn, int numSamp, int32_t endBlock, double rate) {
    // For example, 8 channels × 1000 samples × 2 bytes × 100 blocks + 39876 = 1639876 bytes, shown
    // as 1639KB by integer division; 100 × 1000 / 1000 Hz gives 100 s.
    const int64_t bytes = static_cast<int64_t>(numChn) * numSamp * 2 * endBlock + kContinuousOverhead;
    const double seconds = static_cast<double>(endBlock) * numSamp / (rate > 0.0 ? rate : 1.0);
    return "存盘文件大小:" + std::to_string(bytes / 1000) + "KB" + ", 记录时间约" +
           display::relativeTimeText(seconds);
}

std::pair<std::string, std::string> continuousQuestion(const ContinuousChoice& c, const std::string& sizeText) {
    if (!c.backup.empty())
        return {"真要保存到 " + c.file + " ?\r\n" + "  且每" + std::to_string(c.minutes) + "分钟自动备份到" +
                    c.backup + "\r\n" + sizeText,
                "您要自动连续保存、并安全备份AD数据"};
    return {"真要保存到 " + c.file + " ?\r\n" + sizeText, "您要自动连续保存AD数据"};
}

int32_t continuousBackupBlocks(int32_t minutes, int numSamp, double rate) {
    const double block = numSamp / (rate > 0.0 ? rate : 1.0);
    // A nonpositive or NaN block duration yields one block.
    if (!(block > 0.0)) return 1;
    const double n = std::trunc(minutes * 60.0 / block);
    // Ten minutes of 1 s blocks gives 600; one minute of 90 s blocks truncates to 0 and becomes 1;
    // very large counts stop at INT32_MAX.
    return n < 1.0 ? 1 : static_cast<int32_t>(std::min(n, 2147483647.0));
}

// ---------------------------------------------------------------- continuous

ContinuousStage::ContinuousStage(config::Configuration& cfg, Host& host, int variant)
    : m_cfg(cfg), m_host(host), m_variant(variant) {
    m_save.setFollowOnHandler([this](const std::string& file, const std::string& backup) {
        m_host.appendLog("\r\n连续保存续写到：" + file + (backup.empty() ? "" : "\r\n 并备份到：" + backup));
    });
}

StartAnswer ContinuousStage::recorderStarting(const RunStart& run) {
    // Both flags are reset at every start, so a failure logged in the previous run is reported
    // again.
    m_saving = false;
    m_failureLogged = false;
    const config::RecorderSettings& r = m_cfg.recorder;
    ContinuousChoice c;
    bool ask = true;
    if (m_oneStart) {
        c = std::move(*m_oneStart);
        // The one-start choice is used up here, so only this start skips the question.
        m_oneStart.reset();
        ask = false;
    } else if (r.idContinuousSave) {
        c.file = r.ContinuousSaveFile;
        if (r.idSafeSave) c.backup = r.SafeSaveFileName;
        c.minutes = r.SafeSaveTime;
    } else {
        return {};
    }
    // A nonpositive interval is raised to one minute before the question and the block count use
    // it.
    if (c.minutes <= 0) c.minutes = 1;
    const std::string size = continuousSizeText(run.numChn, run.numSamp, run.endBlock, run.rate);
    if (ask) {
        const auto [text, caption] = continuousQuestion(c, size);
        // An unattended program keeps to what was chosen in the dialog.
        if (!m_host.question(text, caption, true)) return {true, false};
    }
    const config::ConfigRecord rec = config::packConfigRecord(m_cfg, m_variant);
    // The interval is 0 when there is no backup.
    const int32_t interval = c.backup.empty() ? 0 : continuousBackupBlocks(c.minutes, run.numSamp, run.rate);
    if (!m_save.Open(c.file, c.backup, interval, base::oleNow(), rec)) {
        m_host.appendLog("\r\n打开连续保存文件失败: " + m_save.failure());
        m_host.message("打开连续保存文件失败！", "出错提示");
        return {true, false};
    }
    std::string line = "\r\n连续保存采集结果到：" + c.file;
    if (!c.backup.empty())
        line += "\r\n" + std::string(" 并每") + std::to_string(c.minutes) + "分钟备份到：" + c.backup;
    m_host.appendLog(line);
    // Set only after Open succeeds, so recorderStartFailed and recorderStopped close only a file
    // that was opened.
    m_saving = true;
    return {false, true};
}

void ContinuousStage::recorderStartFailed() {
    if (!m_saving) return;
    m_saving = false;
    m_save.Close();
}

void ContinuousStage::continuousSave(const BlockContext& ctx) {
    if (!m_saving || !ctx.recorderRun) return;
    if (m_save.SaveBlock(ctx.frames, ctx.timeStamp)) return;
    // The reason is logged once per run, while the block-count line is logged for every failed
    // block.
    if (!m_failureLogged) {
        m_failureLogged = true;
        m_host.appendLog("\r\n连续保存失败: " + m_save.failure());
    }
    m_host.appendLog("\r\n连续记录到 " + std::to_string(m_save.blocksWritten()) + " 块时失败！");
}

StopAnswer ContinuousStage::recorderStopped() {
    if (!m_saving) return {};
    m_saving = false;
    StopAnswer a;
    a.monitoringOn = true;
    if (m_save.Close()) {
        a.notice = "连续存盘成功完成！";
    } else {
        a.notice = "连续存盘失败于块" + std::to_string(m_save.blocksWritten());
        // Skipped when continuousSave has already logged the reason.
        if (!m_failureLogged) m_host.appendLog("\r\n连续保存失败: " + m_save.failure());
    }
    return a;
}

// ---------------------------------------------------------------- scheduled

ScheduleStage::ScheduleStage(config::Configuration& cfg, Host& host, int variant)
    : m_cfg(cfg), m_host(host), m_variant(variant) {
    m_schedule.setLog([this](const std::string& line) { m_host.appendLog(line); });
}

void ScheduleStage::startChecked(const RunStart& run) {
    // A nonpositive rate counts as 1 Hz, as in the continuous stage's size text.
    const double blockSeconds = run.numSamp / (run.rate > 0.0 ? run.rate : 1.0);
    // Every file of the run starts with the configuration the run started on.
    const config::ConfigRecord rec = config::packConfigRecord(m_cfg, m_variant);
    if (m_schedule.prepare(m_cfg, run.recorderRun, run.maxBlock, blockSeconds, rec))
        m_host.appendLog("\r\n 注：已启用定时记录功能！");
}

void ScheduleStage::runStopping() { m_schedule.CloseAll(); }

void ScheduleStage::scheduledSave(const BlockContext& ctx) {
    if (!m_schedule.enabled()) return;
    // Each block's time stamp is checked against the timetable before that same block is written.
    m_schedule.CheckDue(ctx.timeStamp);
    m_schedule.WriteBlock(ctx.frames, ctx.timeStamp);
}

}  // namespace movanta::acquisition
