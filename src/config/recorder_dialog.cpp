#include "config/recorder_dialog.h"

#include <cmath>

#include "base/numbers.h"
#include "base/ole_date.h"

namespace movanta::config {

namespace {

/// Header and configuration record of a continuous file.
constexpr int64_t kContinuousOverhead = 39876;

double rateOf(const Configuration& cfg) { return cfg.card.ChnFrq > 0 ? cfg.card.ChnFrq : 1.0; }

double blocksSeconds(const Configuration& cfg, double blocks) { return blocks * cfg.card.NumSamp / rateOf(cfg); }

}  // namespace

std::string recorderDurationText(double seconds) {
    if (!std::isfinite(seconds)) return "-";
    std::string out = seconds < 0 ? "-" : "";
    double t = std::fabs(seconds);
    if (t < 60.0) return out + base::formatFixed(t, 2) + "s";
    const double hours = std::trunc(t / 3600.0);
    t -= hours * 3600.0;
    const double minutes = std::trunc(t / 60.0);
    t -= minutes * 60.0;
    if (hours > 0) out += base::formatFixed(hours, 0) + "h";
    return out + base::formatFixed(minutes, 0) + "m" + base::formatFixed(t, 2) + "s";
}

RecorderLiveTexts recorderLiveTexts(const Configuration& cfg, const RecorderFieldsText& typed) {
    const RecorderSettings& r = cfg.recorder;
    const int64_t maxBlock = base::intOr(typed.maxBlock, r.MaxBlock);
    const int64_t fault = base::intOr(typed.faultBlockNum, r.FaultBlockNum);
    const int64_t compressed = base::intOr(typed.compressFaultBlockNum, r.CompressFaultBlockNum);
    const int64_t ratio = base::intOr(typed.compressRatio, cfg.channels.CompressRatio);
    const int64_t endBlock = base::intOr(typed.endBlock, r.EndBlock);
    const int64_t frameBytes = static_cast<int64_t>(cfg.card.NumChn) * cfg.card.NumSamp * 2;
    RecorderLiveTexts t;
    t.status = "实时波形内存=" + std::to_string(maxBlock * frameBytes / 1000) + "KB, 等价采样时间=" +
               recorderDurationText(blocksSeconds(cfg, static_cast<double>(maxBlock))) + ", 手动记录时间=" +
               recorderDurationText(blocksSeconds(cfg, static_cast<double>(compressed * ratio + fault + 1)));
    t.faultHint = "等价采样时间" + recorderDurationText(blocksSeconds(cfg, static_cast<double>(fault)));
    t.compressHint = "等价压缩时间" + recorderDurationText(blocksSeconds(cfg, static_cast<double>(compressed * ratio)));
    t.endBlockHint = endBlock == 0 ? std::string("处理数据无限制")
                                   : "约" + base::formatFixed(static_cast<double>(frameBytes * endBlock) / 1e6, 1) + "MB数据";
    t.showDisplayRefresh = maxBlock == 1;
    return t;
}

std::string endBlockLabelHint(const Configuration& cfg) {
    const int64_t bytes = static_cast<int64_t>(cfg.card.NumChn) * cfg.card.NumSamp * 2 * cfg.recorder.EndBlock;
    if (cfg.recorder.EndBlock == 0) return "处理无限制";
    return "约" + base::formatFixed(static_cast<double>(bytes) / 1e6, 1) + "MB数据";
}

ContinuousBlockFields continuousBlockFields(const std::string& maxBlockText, const std::string& endBlockText) {
    ContinuousBlockFields f{maxBlockText, endBlockText};
    const int32_t maxBlock = base::intOr(maxBlockText, 0);
    if (maxBlock <= 1) f.maxBlock = "10";
    if (base::intOr(endBlockText, 0) <= 0) f.endBlock = f.maxBlock;
    return f;
}

std::string currentTimeFileName(double now) { return "F" + base::formatCompact(now) + ".DAT"; }

std::string defaultBackupFileName(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return file.substr(0, nameStart) + "_BAK" + file.substr(nameStart);
    return file.substr(0, dot) + "_BAK" + file.substr(dot);
}

std::string continuousStatusText(const Configuration& cfg, const std::string& endBlockText) {
    const int64_t endBlock = base::intOr(endBlockText, 10);
    const int64_t bytes = endBlock * cfg.card.NumChn * cfg.card.NumSamp * 2 + kContinuousOverhead;
    return " 连续记录文件大小:" + std::to_string(bytes / 1000) + "KB" + ", 等价采样时间：" +
           recorderDurationText(blocksSeconds(cfg, static_cast<double>(endBlock)));
}

ContinuousDialogResult confirmContinuousSave(Configuration& cfg, const ContinuousDialogInput& in) {
    RecorderSettings& r = cfg.recorder;
    ContinuousDialogResult res;
    r.idContinuousSave = in.continuous ? 1 : 0;
    r.idSafeSave = in.continuous && in.backup ? 1 : 0;
    const int32_t minutes = base::intOr(in.minutes, 1);
    r.SafeSaveTime = minutes <= 0 ? 1 : minutes;
    res.minutesText = std::to_string(r.SafeSaveTime);
    if (!in.file.empty()) r.ContinuousSaveFile = in.file;
    if (!in.backupFile.empty()) r.SafeSaveFileName = in.backupFile;
    if (!r.idContinuousSave) return res;
    if (r.MaxBlock <= 1 || r.EndBlock <= 0) {
        r.idContinuousSave = 0;
        r.idSafeSave = 0;
        res.switchedOff = true;
        res.message = "由于内存缓冲区块数＝1\n 或处理块上限=0\n而屏蔽自动连续存盘功能！";
    } else {
        res.message = "请确保磁盘空间、记录长度等参数适当！";
    }
    res.ask = true;
    res.caption = "您选择了自动连续存盘功能";
    return res;
}

}  // namespace movanta::config
