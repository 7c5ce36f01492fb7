/*
 * Reopens windows that were open at the last exit, once, on the first tick, and passes the
 * program's end on to each window.
 */
#include "display/ui/aux_windows.h"

#include "display/ui/aux_window.h"

namespace movanta::display {

void AuxWindows::housekeepingTick() {
    if (m_firstDone) return;
    m_firstDone = true;
    for (const Entry& e : m_entries)
        if (e.window->wasOpenAtExit() && (!e.reopen || e.reopen())) e.window->openQuietly();
}

void AuxWindows::programClosing() {
    for (const Entry& e : m_entries) e.window->programClosing();
}

}  // namespace movanta::display
