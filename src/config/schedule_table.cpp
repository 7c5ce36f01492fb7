#include "config/schedule_table.h"

#include <algorithm>
#include <cmath>

#include "base/bytes.h"

namespace movanta::config {

std::array<uint8_t, kScheduleEntryBytes> packScheduleEntry(const ScheduleEntry& e) {
    std::array<uint8_t, kScheduleEntryBytes> out{};
    base::ByteWriter w(out);
    w.u8(e.type);
    w.u8(e.timeKind);
    w.u8(e.safeBackup);
    w.u8(e.unused);
    w.i16(e.hour);
    w.i16(e.minute);
    w.i16(e.second);
    w.i16(e.backupMinutes);
    w.f64(e.duration);
    return out;
}

ScheduleEntry unpackScheduleEntry(std::span<const uint8_t, kScheduleEntryBytes> b) {
    ScheduleEntry e;
    e.type = b[0];
    e.timeKind = b[1];
    e.safeBackup = b[2];
    e.unused = b[3];
    e.hour = static_cast<int16_t>(base::getU16le(&b[4]));
    e.minute = static_cast<int16_t>(base::getU16le(&b[6]));
    e.second = static_cast<int16_t>(base::getU16le(&b[8]));
    e.backupMinutes = static_cast<int16_t>(base::getU16le(&b[10]));
    e.duration = base::getF64le(&b[12]);
    return e;
}

ScheduleTable unpackScheduleTable(std::span<const uint8_t, kScheduleSchemes * kScheduleEntryBytes> bytes) {
    ScheduleTable t;
    for (int i = 0; i < kScheduleSchemes; ++i)
        t[static_cast<std::size_t>(i)] = unpackScheduleEntry(
            bytes.subspan(static_cast<std::size_t>(i) * kScheduleEntryBytes).first<kScheduleEntryBytes>());
    return t;
}

void packScheduleTable(const ScheduleTable& table,
                       std::span<uint8_t, kScheduleSchemes * kScheduleEntryBytes> out) {
    for (int i = 0; i < kScheduleSchemes; ++i) {
        const auto b = packScheduleEntry(table[static_cast<std::size_t>(i)]);
        std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(i * kScheduleEntryBytes));
    }
}

ScheduleTable initialScheduleTable() {
    ScheduleTable t;
    t.fill(ScheduleEntry{});
    return t;
}

ScheduleEntry checkedScheduleEntry(const ScheduleEntry& in) {
    ScheduleEntry e = in;
    e.unused = 0;
    e.safeBackup = e.safeBackup != 0 ? 1 : 0;
    if (e.backupMinutes < 1) e.backupMinutes = 1;
    if (!std::isfinite(e.duration) || e.duration <= 0.0) e.duration = 1.0;
    e.duration = std::min(e.duration, kScheduleMaxDuration);
    switch (static_cast<ScheduleType>(e.type)) {
        case ScheduleType::AtTime: {
            if (e.timeKind > static_cast<uint8_t>(ScheduleTimeKind::EveryMinute)) {
                // As the dialog stores it: −1 marks the fields a kind does not use.
                e.timeKind = e.minute < 0 ? 2 : e.hour < 0 ? 1 : 0;
            }
            const auto kind = static_cast<ScheduleTimeKind>(e.timeKind);
            e.hour = kind == ScheduleTimeKind::Daily ? std::clamp<int16_t>(e.hour, 0, 23) : int16_t{-1};
            e.minute = kind == ScheduleTimeKind::EveryMinute ? int16_t{-1} : std::clamp<int16_t>(e.minute, 0, 59);
            e.second = std::clamp<int16_t>(e.second, 0, 59);
            break;
        }
        case ScheduleType::Periodic:
            e.timeKind = 0;
            e.hour = std::max<int16_t>(e.hour, 0);
            e.minute = std::max<int16_t>(e.minute, 0);
            e.second = std::max<int16_t>(e.second, 0);
            if (e.hour == 0 && e.minute == 0 && e.second == 0) e.second = 1;
            break;
        case ScheduleType::None:
            break;
        default:
            e.type = static_cast<uint8_t>(ScheduleType::None);
            break;
    }
    return e;
}

}  // namespace movanta::config
