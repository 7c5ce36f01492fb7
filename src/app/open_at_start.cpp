#include "app/open_at_start.h"

#include "acquisition/run_controller.h"
#include "app/form_main.h"
#include "recording/comtrade.h"

namespace movanta::app {

bool openAtStart(TFormMain& form, acquisition::RunController& controller, const std::string& file,
                 const std::string& importTo) {
    recording::comtrade::OpenedRecord opened = recording::comtrade::openForView(file, importTo);
    for (const std::string& note : opened.notes) controller.logLine("\r\n" + note);
    if (!opened.record) {
        controller.logLine("\r\n不能打开文件: " + opened.error);
        form.message(opened.error, "不能打开文件");
        return false;
    }
    if (!opened.recordPath.empty() && opened.recordPath != file)
        controller.logLine("\r\n导入的记录文件: " + opened.recordPath);
    // Shown as a record chosen in the history dialog: its own configuration
    // is borrowed. Before start-up is complete the event log is written
    // afresh, so the record's line is kept for after the start-up lines too
    // (a note taken later is never shown, so the line appears once).
    const std::string logLine = opened.record->eventLogLine();
    form.showStoredRecord(std::move(*opened.record), recording::ShownSource::File, opened.recordPath);
    controller.addStartUpNote(logLine);
    return true;
}

}  // namespace movanta::app
