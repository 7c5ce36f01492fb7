// The scheduled-saving panel "定时记录设定面板" as plain rules: the grid's
// columns for the schemes, the type cell's cycle, the prompt line and OK.
// The window only shows what these return.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/schedule_table.h"
#include "config/settings.h"

namespace movanta::recording {

/// Rows of a scheme column.
enum ScheduleRow : int {
    kSchRowNumber = 0,
    kSchRowType,
    kSchRowHour,
    kSchRowMinute,
    kSchRowSecond,
    kSchRowDurationHours,
    kSchRowDurationMinutes,
    kSchRowDurationSeconds,
    kSchRowBackup,
    kSchRowBackupMinutes,
};
inline constexpr int kScheduleRows = 10;
/// Column 0 of `GridSchedule`.
extern const std::array<const char*, kScheduleRows> kScheduleRowTitles;

using ScheduleColumn = std::array<std::string, kScheduleRows>;

/// "空", "定时", "周期".
std::string scheduleTypeText(int type);
/// A double click on a type cell: "空" → "定时" → "周期" → "空".
std::string nextScheduleTypeText(const std::string& text);

/// The column of scheme `n` (its stored entry, as checked for use).
ScheduleColumn scheduleColumnFor(const config::ScheduleEntry& e, int n);

/// `EditScheduleNum` on leaving: unreadable text keeps `current`, then 0 … 10.
int32_t scheduleCountOnLeave(const std::string& text, int32_t current);

/// The entry a column stands for, by the OK rules; fields the column does
/// not give (the time kind of a scheme without type) come from `previous`.
config::ScheduleEntry scheduleEntryFromColumn(const ScheduleColumn& col, const config::ScheduleEntry& previous);

/// `LabelPrompt` for scheme `n` as its column reads now.
std::string schedulePrompt(int n, const ScheduleColumn& col);

/// OK: `NumScheduleSave` from the count field (unreadable → 0, 0 … 10), the
/// entries of the columns given (the others keep theirs), then the mask.
void confirmScheduleDialog(config::Configuration& cfg, const std::string& countText,
                           const std::vector<ScheduleColumn>& columns, bool mask);

}  // namespace movanta::recording
