// Long analysis work (a filter over a whole record, a large integration)
// runs on a worker thread while the window keeps handling events and a
// progress box with a cancel button shows how far it got. The work only
// touches what it was given; its result is taken over on the user-interface
// thread after it ended.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/progress.h"

class QWidget;

namespace movanta::configui {
class WindowContext;
}

namespace movanta::analysisui {

/// The progress box's object name.
inline constexpr const char* kProgressBoxName = "ProgressAnalysis";

/// Runs `work` on a worker thread and waits for it with the window's event
/// loop running; the box titled `title` appears when the work takes more
/// than a moment. Returns true when the work ran to its end, false when it
/// was cancelled or reported that it stopped.
bool runWithProgress(QWidget* parent, const QString& title, const QString& label,
                     const std::function<bool(const analysis::ProgressFn&)>& work);

/// Rewrites the shown record's words in place: `work` runs on a copy of
/// them, off this thread, and the copy takes their place only when the work
/// ran to its end and the same record is still shown; the view then reads
/// them again. Returns whether the words were rewritten.
bool rewriteShownWords(
    configui::WindowContext& ctx, QWidget* parent, const QString& title, const QString& label,
    const std::function<bool(std::vector<uint16_t>& words, const analysis::ProgressFn&)>& work);

}  // namespace movanta::analysisui
