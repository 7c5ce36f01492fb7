// The automatic print after every finished fault record: without a printer
// (or headless) the pages become a PDF file in the save path, named in the
// event log.
#pragma once

#include "acquisition/fault_stage.h"
#include "acquisition/host.h"
#include "acquisition/program_state.h"
#include "display/view_model.h"
#include "recording/history.h"

namespace movanta::app {

/// Prints `rec` as the automatic print does, into the save path; `screen`
/// is the window's view of it (null headless: the whole record). Logs the
/// print line and the file, or why it could not be written.
void autoPrintRecord(const recording::HistoryRecord& rec, acquisition::ProgramState& state,
                     acquisition::Host& host, const display::ViewModel* screen);

/// Headless: every record `stage` finishes is printed (after the block that
/// finished it has been taken in), while `AutoPrint` is on.
void printFaultRecords(acquisition::FaultStage& stage, acquisition::ProgramState& state,
                       acquisition::Host& host);

}  // namespace movanta::app
