// What the main window shows besides the live ring: a stored record — a
// fault just recorded, a record file, or the analysis data set an analysis
// made from one. One owner for those words, so that every window that
// measures, rewrites or saves the shown data works on the same frames, and
// "a stored record is shown" has one answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recording/history.h"

namespace movanta::recording {

enum class ShownSource {
    Fault,     // a record this run just finished (the configuration in force took it)
    File,      // a record file (its own configuration is borrowed)
    Analysis,  // data an analysis made (its own configuration is borrowed)
};

class ShownData {
public:
    /// A stored record (not the live ring) is shown.
    bool storedRecordShown() const { return m_record != nullptr; }
    const HistoryRecord* record() const { return m_record.get(); }
    /// The record for rewriting in place (synchronisation, filters); call
    /// `touch` afterwards so that the views read it again. Null when none.
    HistoryRecord* editableRecord() { return m_record.get(); }
    ShownSource source() const { return m_source; }
    /// The file the record was loaded from; empty for a fault just recorded
    /// or an analysis set.
    const std::string& file() const { return m_file; }

    /// Shows `rec` in place of what was shown. The record shown before is
    /// handed back, so that a view still reading its words can be switched
    /// to the new one before it goes.
    std::unique_ptr<HistoryRecord> show(HistoryRecord rec, ShownSource source, std::string file = {});
    /// The shown words changed in place.
    void touch() { ++m_revision; }
    /// Nothing stored is shown any more (the live ring or nothing).
    void clear();
    /// Increases with every change of what is shown or of its words.
    uint64_t revision() const { return m_revision; }
    /// The channels of the shown record were moved to the instants of
    /// channel 0; a record is synchronised at most once, and every record
    /// put on display starts out not synchronised.
    bool synchronised() const { return m_synchronised; }
    void setSynchronised() { m_synchronised = m_record != nullptr; }

private:
    std::unique_ptr<HistoryRecord> m_record;
    ShownSource m_source = ShownSource::Fault;
    std::string m_file;
    uint64_t m_revision = 0;
    bool m_synchronised = false;
};

}  // namespace movanta::recording
