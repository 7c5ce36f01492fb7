// Scheduled saving: up to ten schemes record stretches of a recorder run to
// files at set times, independent of triggers. A scheme falls due at a
// clock position (every day, hour or minute) or periodically; it then opens
// a continuous file that takes the following blocks until the scheme's
// duration is covered.
//
// Everything here runs on the block thread; the files' backups are made by
// their own copiers (continuous_save.h), so a file that ends does not hold
// up the blocks either.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "config/config_record.h"
#include "config/schedule_table.h"
#include "config/settings.h"
#include "recording/continuous_save.h"

namespace movanta::recording {

/// "F" + t as yyyymmddhhnnss + "-" + scheme + ".DAT", and the backup's
/// "…-" + scheme + "-BAK.DAT".
std::string scheduleFileName(double t, int scheme);
std::string scheduleBackupName(double t, int scheme);

/// Whether an at-time scheme falls due in the block stamped `t` after the
/// block stamped `p` (0 at the first block of a run). The entry must be a
/// checked one (config::checkedScheduleEntry).
bool atTimeDue(const config::ScheduleEntry& e, double p, double t);

/// The period of a periodic scheme in days.
double schedulePeriodDays(const config::ScheduleEntry& e);

/// Blocks of a scheme's duration: trunc((duration + d − 0.001) / d), at
/// least 1; blocks between its backups: trunc((minutes × 60 + d − 0.001) / d),
/// at least 2 (d: the block duration in seconds).
int32_t scheduleTargetBlocks(double durationSeconds, double blockSeconds);
int32_t scheduleBackupBlocks(int32_t backupMinutes, double blockSeconds);

class ScheduleSaveObj {
public:
    static constexpr int kSlots = 20;

    ScheduleSaveObj();
    ~ScheduleSaveObj();

    /// A recorder start (`recorderRun`, with a ring of `maxBlock` blocks):
    /// scheduling is enabled when `MaxBlock` > 1, it is not masked and one of
    /// the schemes in use has a type. Then the schemes are taken (checked)
    /// from the table, their block counts computed for blocks of
    /// `blockSeconds`, and the slots and times reset. `configRecord` is what
    /// every file of the run starts with. Returns whether it is enabled.
    bool prepare(const config::Configuration& cfg, bool recorderRun, int32_t maxBlock, double blockSeconds,
                 std::span<const uint8_t, config::kConfigRecordSize> configRecord);
    bool enabled() const { return m_enabled; }

    /// Opens the files of the schemes that fall due in the block stamped `t`.
    void CheckDue(double t);
    /// Appends the block to every open file; a file that reached its
    /// scheme's duration is closed.
    void WriteBlock(std::span<const uint16_t> frames, double t);
    /// Run stop: closes every open file and waits for their backups.
    void CloseAll();
    /// Blocks were lost in the run: every file of the run says so.
    void noteDataLost();

    /// Where the slots' failures and skipped occurrences are told (an
    /// event-log line each).
    void setLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }
    /// A follow-on file was opened for a long scheme: the line to log.
    int activeSlots() const;
    /// Tests: the DataBytes limit of the slots' files.
    void setMaxDataBytes(int64_t bytes);

private:
    struct Slot {
        bool active = false;
        bool failed = false;  // its failure was logged
        int32_t written = 0;
        int32_t target = 0;
        int scheme = 0;
        std::unique_ptr<ContinuousSave> save;
    };
    void log(const std::string& line) {
        if (m_log) m_log(line);
    }
    void open(int scheme, double t);

    bool m_enabled = false;
    int m_schemes = 0;
    config::ScheduleTable m_table{};
    std::array<int32_t, config::kScheduleSchemes> m_target{};
    std::array<int32_t, config::kScheduleSchemes> m_backupBlocks{};
    std::array<double, config::kScheduleSchemes> m_lastPeriodic{};
    double m_previous = 0.0;
    bool m_dataLost = false;
    config::ConfigRecord m_config{};
    std::array<Slot, kSlots> m_slots;
    std::function<void(const std::string&)> m_log;
};

}  // namespace movanta::recording
