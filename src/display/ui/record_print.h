// Printing a fault record without a printer: the waveform job as a PDF file
// "P" + yyyymmddhhnnss + ".pdf" in the save path, with the trigger
// information first when an algorithm started the record. Used by the
// automatic print after every finished fault record, in the window and
// headless alike.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"
#include "display/print_pages.h"
#include "display/view_model.h"
#include "recording/history.h"

namespace movanta::display {

struct RecordPrintResult {
    bool ok = false;
    std::string path;      // the PDF written (or attempted)
    std::string logLine;   // "\r\n 自动打印波形于:" …, for the event log
    std::string error;
};

/// Prints `rec` into a PDF in `folder` (which ends in '/'; empty is the
/// current folder). `screen` is the view the window shows of it, or null
/// for the whole record with every channel. `cfg` is the configuration that
/// names the channels and holds the algorithms. Needs a GUI application
/// (an offscreen one will do).
RecordPrintResult printRecordPdf(const recording::HistoryRecord& rec,
                                 const config::Configuration& cfg, const PrintProp& prop,
                                 const std::string& folder, bool automatic, double now,
                                 const ViewModel* screen = nullptr);

/// The trigger information pages' lines of a record an algorithm started
/// (empty for any other record).
std::vector<std::string> recordTriggerInfo(const recording::HistoryRecord& rec,
                                           const config::Configuration& cfg);

/// The event-log line that names the file a print went to.
std::string printFileLogLine(const std::string& path);

}  // namespace movanta::display
