// Where the marks' algorithm texts (the list of algorithms firing at a mark
// and the report of one algorithm) get their verdicts: the offline
// evaluation of the trigger algorithms on the frames the view shows.
#pragma once

#include "config/settings.h"
#include "display/mark_text.h"
#include "display/view_model.h"
#include "recording/offline_evaluation.h"

namespace movanta::display {

/// The frames of a view buffer as the offline evaluation reads them.
recording::EvaluationFrames evaluationFrames(const ViewBuffer& b);
/// The harmonic method the view state chose.
recording::HarmonicMethod harmonicMethod(const ViewState& s);

/// Verdicts on whatever `view` shows when they are asked for, with the
/// configuration `cfg` in force then and the view's harmonic method. Both
/// are borrowed for as long as the verdicts are kept (the main window's own
/// configuration and view).
AlgorithmVerdicts offlineVerdicts(const config::Configuration& cfg, const ViewModel& view);

}  // namespace movanta::display
