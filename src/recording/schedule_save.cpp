#include "recording/schedule_save.h"

#include <algorithm>
#include <cmath>

#include "base/ole_date.h"

namespace movanta::recording {

namespace {

constexpr double kSecondsPerDay = 86400.0;

}  // namespace

std::string scheduleFileName(double t, int scheme) {
    return "F" + base::formatCompact(t) + "-" + std::to_string(scheme) + ".DAT";
}

std::string scheduleBackupName(double t, int scheme) {
    return "F" + base::formatCompact(t) + "-" + std::to_string(scheme) + "-BAK.DAT";
}

bool atTimeDue(const config::ScheduleEntry& e, double p, double t) {
    double a = 0.0, b = 0.0, T = 0.0;
    switch (static_cast<config::ScheduleTimeKind>(e.timeKind)) {
        case config::ScheduleTimeKind::Daily:
            a = p - std::trunc(p);
            b = t - std::trunc(t);
            T = (e.hour * 3600.0 + e.minute * 60.0 + e.second) / kSecondsPerDay;
            // Midnight passed between the two blocks.
            if (b < a) {
                if (T > 0.5) b += 1.0;
                else a -= 1.0;
            }
            break;
        case config::ScheduleTimeKind::Hourly:
            a = p - std::trunc(24.0 * p) / 24.0;
            b = t - std::trunc(24.0 * t) / 24.0;
            T = (e.minute * 60.0 + e.second) / kSecondsPerDay;
            if (a > b) {
                if (T > 1.0 / 48.0) b += 1.0 / 24.0;
                else a -= 1.0 / 24.0;
            }
            break;
        case config::ScheduleTimeKind::EveryMinute:
            a = p - std::trunc(1440.0 * p) / 1440.0;
            b = t - std::trunc(1440.0 * t) / 1440.0;
            T = e.second / kSecondsPerDay;
            if (a > b) {
                if (T > 1.0 / 2880.0) b += 1.0 / 1440.0;
                else a -= 1.0 / 1440.0;
            }
            break;
    }
    return a < T && T <= b;
}

double schedulePeriodDays(const config::ScheduleEntry& e) {
    return e.hour / 24.0 + e.minute / 1440.0 + e.second / kSecondsPerDay;
}

int32_t scheduleTargetBlocks(double durationSeconds, double blockSeconds) {
    if (!(blockSeconds > 0.0)) return 1;
    const double n = std::trunc((durationSeconds + blockSeconds - 0.001) / blockSeconds);
    return static_cast<int32_t>(std::clamp(n, 1.0, static_cast<double>(INT32_MAX)));
}

int32_t scheduleBackupBlocks(int32_t backupMinutes, double blockSeconds) {
    if (!(blockSeconds > 0.0)) return 2;
    const double n = std::trunc((backupMinutes * 60.0 + blockSeconds - 0.001) / blockSeconds);
    return static_cast<int32_t>(std::clamp(n, 2.0, static_cast<double>(INT32_MAX)));
}

ScheduleSaveObj::ScheduleSaveObj() {
    for (Slot& s : m_slots) s.save = std::make_unique<ContinuousSave>();
}

ScheduleSaveObj::~ScheduleSaveObj() { CloseAll(); }

void ScheduleSaveObj::setMaxDataBytes(int64_t bytes) {
    for (Slot& s : m_slots) s.save->setMaxDataBytes(bytes);
}

int ScheduleSaveObj::activeSlots() const {
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.active; }));
}

bool ScheduleSaveObj::prepare(const config::Configuration& cfg, bool recorderRun, int32_t maxBlock,
                              double blockSeconds, std::span<const uint8_t, config::kConfigRecordSize> configRecord) {
    // A run stopped without CloseAll (it never happens in the program) must
    // not leave files open behind the reset.
    CloseAll();
    m_schemes = std::clamp(cfg.schedule.NumScheduleSave, 0, config::kScheduleSchemes);
    const config::ScheduleTable stored = config::unpackScheduleTable(cfg.scheduleEntries);
    for (int i = 0; i < config::kScheduleSchemes; ++i)
        m_table[static_cast<std::size_t>(i)] = config::checkedScheduleEntry(stored[static_cast<std::size_t>(i)]);
    bool anyScheme = false;
    for (int i = 0; i < m_schemes; ++i)
        anyScheme = anyScheme || m_table[static_cast<std::size_t>(i)].type != 0;
    m_enabled = recorderRun && maxBlock > 1 && cfg.schedule.idMaskScheduleSave == 0 && m_schemes > 0 && anyScheme;
    if (!m_enabled) return false;
    for (int i = 0; i < m_schemes; ++i) {
        const config::ScheduleEntry& e = m_table[static_cast<std::size_t>(i)];
        m_target[static_cast<std::size_t>(i)] = scheduleTargetBlocks(e.duration, blockSeconds);
        m_backupBlocks[static_cast<std::size_t>(i)] = scheduleBackupBlocks(e.backupMinutes, blockSeconds);
    }
    std::copy(configRecord.begin(), configRecord.end(), m_config.begin());
    m_previous = 0.0;
    m_lastPeriodic.fill(0.0);
    m_dataLost = false;
    for (Slot& s : m_slots) s.active = false;
    return true;
}

void ScheduleSaveObj::open(int scheme, double t) {
    const auto free = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.active; });
    if (free == m_slots.end()) {
        log("\r\n定时记录: " + std::to_string(kSlots) + "个文件正在记录, 方案" + std::to_string(scheme) +
            "本次未能记录!");
        return;
    }
    const config::ScheduleEntry& e = m_table[static_cast<std::size_t>(scheme)];
    const std::string backup = e.safeBackup ? scheduleBackupName(t, scheme) : std::string();
    ContinuousSave& save = *free->save;
    save.setFollowOnHandler([this](const std::string& file, const std::string&) {
        log("\r\n定时记录续写到：" + file);
    });
    if (!save.Open(scheduleFileName(t, scheme), backup, m_backupBlocks[static_cast<std::size_t>(scheme)], t,
                   m_config)) {
        log("\r\n定时记录文件建立失败: " + save.failure());
        return;
    }
    if (m_dataLost) save.noteDataLost();
    free->active = true;
    free->failed = false;
    free->written = 0;
    free->target = m_target[static_cast<std::size_t>(scheme)];
    free->scheme = scheme;
}

void ScheduleSaveObj::CheckDue(double t) {
    if (!m_enabled) return;
    const double p = m_previous;
    for (int i = 0; i < m_schemes; ++i) {
        const config::ScheduleEntry& e = m_table[static_cast<std::size_t>(i)];
        bool due = false;
        if (e.type == static_cast<uint8_t>(config::ScheduleType::AtTime)) {
            due = atTimeDue(e, p, t);
        } else if (e.type == static_cast<uint8_t>(config::ScheduleType::Periodic)) {
            double& L = m_lastPeriodic[static_cast<std::size_t>(i)];
            const double P = schedulePeriodDays(e);
            if (L == 0.0) {
                L = t;
            } else {
                // A clock that jumped ahead left the grid behind the previous
                // block: move along it to the last grid time not after that
                // block, so that the next one still lies ahead.
                if (L + P <= p) {
                    L += std::floor((p - L) / P) * P;
                    if (L + P <= p) L += P;  // rounding
                    log("\r\n定时记录方案" + std::to_string(i) + "的周期时刻已重新对齐");
                }
                // A clock that went back leaves the next time more than a
                // period ahead: the grid starts again at this block.
                if (L + P > t + P) {
                    L = t;
                } else {
                    const double N = L + P;
                    if (p < N && N <= t) {
                        due = true;
                        L = N;
                        // A period shorter than a block: the next time after this block.
                        if (L + P <= t) L += std::floor((t - L) / P) * P;
                    }
                }
            }
        }
        if (due) open(i, t);
    }
    m_previous = t;
    std::string why;
    for (Slot& s : m_slots)
        if (!s.active && s.save->lateBackupFailure(why)) log("\r\n定时记录文件备份失败: " + why);
}

void ScheduleSaveObj::WriteBlock(std::span<const uint16_t> frames, double t) {
    if (!m_enabled) return;
    for (Slot& s : m_slots) {
        if (!s.active) continue;
        if (!s.save->SaveBlock(frames, t) && !s.failed) {
            s.failed = true;
            log("\r\n定时记录文件写入失败于块" + std::to_string(s.save->blocksWritten()) + ": " +
                s.save->failure());
        }
        // The block counts whatever became of it, so that the slot ends on time.
        if (++s.written >= s.target) {
            // The last backup goes on by itself: the next block must not wait.
            if (!s.save->Close(false) && !s.failed)
                log("\r\n定时记录文件未能完成: " + s.save->failure());
            s.active = false;
        }
    }
}

void ScheduleSaveObj::CloseAll() {
    for (Slot& s : m_slots) {
        if (s.active) {
            if (!s.save->Close(true) && !s.failed) log("\r\n定时记录文件未能完成: " + s.save->failure());
            s.active = false;
        }
        std::string why;
        if (s.save->lateBackupFailure(why)) log("\r\n定时记录文件备份失败: " + why);
        s.save->waitForBackup();
    }
}

void ScheduleSaveObj::noteDataLost() {
    m_dataLost = true;
    for (Slot& s : m_slots)
        if (s.active) s.save->noteDataLost();
}

}  // namespace movanta::recording
