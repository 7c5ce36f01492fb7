// The table of scheduled-saving schemes: ten entries of 20 bytes, kept as
// bytes in the settings (`\ScheduleSave`) and in the configuration record,
// and read field by field here. The bytes come from a settings file or a
// record of another machine, so every field is range-checked before the
// scheduler uses it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace movanta::config {

inline constexpr int kScheduleSchemes = 10;
inline constexpr std::size_t kScheduleEntryBytes = 20;
/// The longest duration of a scheme: 48 h.
inline constexpr double kScheduleMaxDuration = 172800.0;

enum class ScheduleType : uint8_t { None = 0, AtTime = 1, Periodic = 2 };
/// When an at-time scheme falls due: every day at h:m:s, every hour at m:s,
/// every minute at s.
enum class ScheduleTimeKind : uint8_t { Daily = 0, Hourly = 1, EveryMinute = 2 };

/// One scheme as stored (little-endian): type, time kind, safe backup, a
/// spare byte, hour, minute, second and backup minutes as int16, duration
/// in seconds as a double.
struct ScheduleEntry {
    uint8_t type = 0;
    uint8_t timeKind = 0;
    uint8_t safeBackup = 0;
    uint8_t unused = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 1;
    int16_t backupMinutes = 1;
    double duration = 1.0;

    bool operator==(const ScheduleEntry&) const = default;
};

/// The 20 bytes of an entry, and back.
std::array<uint8_t, kScheduleEntryBytes> packScheduleEntry(const ScheduleEntry& e);
ScheduleEntry unpackScheduleEntry(std::span<const uint8_t, kScheduleEntryBytes> bytes);

using ScheduleTable = std::array<ScheduleEntry, kScheduleSchemes>;
/// The entries of a 200-byte table, as stored.
ScheduleTable unpackScheduleTable(std::span<const uint8_t, kScheduleSchemes * kScheduleEntryBytes> bytes);
void packScheduleTable(const ScheduleTable& table,
                       std::span<uint8_t, kScheduleSchemes * kScheduleEntryBytes> out);
/// The table of a new installation: every entry type 0, second 1, backup
/// interval 1, duration 1 s.
ScheduleTable initialScheduleTable();

/// An entry made safe to schedule with: an unknown type is no scheme; an
/// at-time scheme keeps its clock position within a day (the time kind
/// follows from which of hour and minute are −1, as the dialog stores it,
/// when the stored kind is unknown); a periodic scheme has a period of at
/// least one second; the duration lies in (0, 48 h] (1 s when it is not a
/// number or not positive); the backup flag is 0 or 1 and the backup
/// interval at least one minute.
ScheduleEntry checkedScheduleEntry(const ScheduleEntry& e);

}  // namespace movanta::config
