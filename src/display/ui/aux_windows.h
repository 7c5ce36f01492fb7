// The auxiliary windows together: the commands that open them, their
// reopening at the first housekeeping tick when they were open at the last
// exit, and their settings as the program ends.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace movanta::display {

class AuxWindow;

class AuxWindows : public QObject {
    Q_OBJECT
public:
    /// A window that was open at the last exit opens again when `reopen`
    /// says so (its own "启动时自动显示" where it has one).
    struct Entry {
        AuxWindow* window = nullptr;
        std::function<bool()> reopen;
    };
    void add(AuxWindow* window, std::function<bool()> reopen = {}) { m_entries.push_back({window, std::move(reopen)}); }

    /// Once a second; the first call opens the windows that were open at the last exit.
    void housekeepingTick();
    /// The program ends: each window remembers whether it is open, and where.
    void programClosing();

private:
    std::vector<Entry> m_entries;
    bool m_firstDone = false;
};

}  // namespace movanta::display
