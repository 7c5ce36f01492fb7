#include "recording/shown_data.h"

#include <utility>

namespace movanta::recording {

std::unique_ptr<HistoryRecord> ShownData::show(HistoryRecord rec, ShownSource source, std::string file) {
    std::unique_ptr<HistoryRecord> previous = std::exchange(m_record, std::make_unique<HistoryRecord>(std::move(rec)));
    m_source = source;
    m_file = std::move(file);
    m_synchronised = false;
    ++m_revision;
    return previous;
}

void ShownData::clear() {
    if (!m_record) return;
    m_record.reset();
    m_file.clear();
    m_synchronised = false;
    ++m_revision;
}

}  // namespace movanta::recording
