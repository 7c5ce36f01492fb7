// Long analysis work (a filter over a whole record, a large integration)
// runs on a worker thread while the window keeps handling events and a
// progress box with a cancel button shows how far it got. The work only
// touches what it was given; its result is taken over on the user-interface
// thread after it ended.
#pragma once

#include <QString>

#include <functional>

#include "analysis/progress.h"

class QWidget;

namespace movanta::analysisui {

/// The progress box's object name.
inline constexpr const char* kProgressBoxName = "ProgressAnalysis";

/// Runs `work` on a worker thread and waits for it with the window's event
/// loop running; the box titled `title` appears when the work takes more
/// than a moment. Returns true when the work ran to its end, false when it
/// was cancelled or reported that it stopped.
bool runWithProgress(QWidget* parent, const QString& title, const QString& label,
                     const std::function<bool(const analysis::ProgressFn&)>& work);

}  // namespace movanta::analysisui
