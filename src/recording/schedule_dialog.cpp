#include "recording/schedule_dialog.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace movanta::recording {

const std::array<const char*, kScheduleRows> kScheduleRowTitles = {
    "方案编号", "保存类型", "小时(hr)", "分钟(min)", "秒(sec)",
    "时间长度(hr)", "时间长度(min)", "时间长度(sec)", "安全备份(0/1)", "备份间隔(min)",
};

namespace {

int16_t toInt16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

int32_t intOr(const std::string& text, int32_t def) { return base::parseInt(text).value_or(def); }

int typeFromText(const std::string& text) {
    if (text == "定时") return 1;
    if (text == "周期") return 2;
    return 0;
}

}  // namespace

std::string scheduleTypeText(int type) {
    switch (type) {
        case 1: return "定时";
        case 2: return "周期";
        default: return "空";
    }
}

std::string nextScheduleTypeText(const std::string& text) { return scheduleTypeText((typeFromText(text) + 1) % 3); }

ScheduleColumn scheduleColumnFor(const config::ScheduleEntry& stored, int n) {
    const config::ScheduleEntry e = config::checkedScheduleEntry(stored);
    ScheduleColumn c;
    c[kSchRowNumber] = std::to_string(n);
    c[kSchRowType] = scheduleTypeText(e.type);
    c[kSchRowHour] = std::to_string(e.hour);
    c[kSchRowMinute] = std::to_string(e.minute);
    c[kSchRowSecond] = std::to_string(e.second);
    const double hours = std::trunc(e.duration / 3600.0);
    const double minutes = std::trunc((e.duration - hours * 3600.0) / 60.0);
    const double seconds = e.duration - hours * 3600.0 - minutes * 60.0;
    c[kSchRowDurationHours] = base::formatFixed(hours, 0);
    c[kSchRowDurationMinutes] = base::formatFixed(minutes, 0);
    c[kSchRowDurationSeconds] = base::formatGeneral(std::round(seconds * 100.0) / 100.0, 7);
    c[kSchRowBackup] = std::to_string(e.safeBackup);
    c[kSchRowBackupMinutes] = std::to_string(e.backupMinutes);
    return c;
}

int32_t scheduleCountOnLeave(const std::string& text, int32_t current) {
    return std::clamp(intOr(text, current), 0, config::kScheduleSchemes);
}

config::ScheduleEntry scheduleEntryFromColumn(const ScheduleColumn& col, const config::ScheduleEntry& previous) {
    config::ScheduleEntry e = previous;
    // 1, 2
    e.type = static_cast<uint8_t>(typeFromText(col[kSchRowType]));
    int64_t hour = intOr(col[kSchRowHour], -1);
    int64_t minute = intOr(col[kSchRowMinute], -1);
    int64_t second = intOr(col[kSchRowSecond], 0);
    // 3
    if (e.type == 1) {
        if (second < 0) second = 0;
        if (minute < 0) {
            hour = minute = -1;
            e.timeKind = 2;
        } else if (hour < 0) {
            hour = -1;
            e.timeKind = 1;
        } else {
            e.timeKind = 0;
        }
    } else if (e.type == 2) {
        hour = std::max<int64_t>(hour, 0);
        minute = std::max<int64_t>(minute, 0);
        second = std::max<int64_t>(second, 0);
        if (hour == 0 && minute == 0 && second == 0) second = 1;
    }
    e.hour = toInt16(hour);
    e.minute = toInt16(minute);
    e.second = toInt16(second);
    // 4
    int32_t dh = intOr(col[kSchRowDurationHours], 0);
    dh = dh < 0 ? 0 : dh > 48 ? 47 : dh;
    const int32_t dm = std::clamp(intOr(col[kSchRowDurationMinutes], 0), 0, 59);
    double ds = base::parseDouble(col[kSchRowDurationSeconds]).value_or(0.0);
    ds = ds < 0.0 ? 0.0 : ds >= 60.0 ? 59.99 : ds;
    double duration = dh * 3600.0 + dm * 60.0 + ds;
    if (duration <= 0.0) duration = 1.0;
    if (duration > config::kScheduleMaxDuration) duration = config::kScheduleMaxDuration - 1.0;
    e.duration = duration;
    // 5, 6
    const auto backup = base::parseDouble(col[kSchRowBackup]);
    e.safeBackup = backup && *backup != 0.0 ? 1 : 0;
    const int32_t interval = intOr(col[kSchRowBackupMinutes], 1);
    e.backupMinutes = toInt16(interval <= 0 ? 1 : interval);
    return e;
}

std::string schedulePrompt(int n, const ScheduleColumn& col) {
    const config::ScheduleEntry e = scheduleEntryFromColumn(col, config::ScheduleEntry{});
    std::string text = "方案" + std::to_string(n) + ": ";
    const std::string h = std::to_string(e.hour), m = std::to_string(e.minute), s = std::to_string(e.second);
    if (e.type == 1) {
        if (e.timeKind == 2) text += "在每分的" + s + "秒";
        else if (e.timeKind == 1) text += "在每小时的" + m + "分" + s + "秒";
        else text += "在每天的" + h + "时" + m + "分" + s + "秒";
        text += "时刻保存";
    } else if (e.type == 2) {
        text += "每过" + h + "时" + m + "分" + s + "秒" + "保存1次";
    } else {
        text += "空";
    }
    if (base::parseInt(col[kSchRowBackup]) == 1) text += "(安全备份)";
    return text;
}

void confirmScheduleDialog(config::Configuration& cfg, const std::string& countText,
                           const std::vector<ScheduleColumn>& columns, bool mask) {
    cfg.schedule.NumScheduleSave = std::clamp(intOr(countText, 0), 0, config::kScheduleSchemes);
    config::ScheduleTable table = config::unpackScheduleTable(cfg.scheduleEntries);
    const std::size_t n = std::min<std::size_t>(columns.size(), table.size());
    for (std::size_t i = 0; i < n; ++i) table[i] = scheduleEntryFromColumn(columns[i], table[i]);
    config::packScheduleTable(table, cfg.scheduleEntries);
    cfg.schedule.idMaskScheduleSave = mask ? 1 : 0;
}

}  // namespace movanta::recording
