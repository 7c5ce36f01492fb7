#include "app/open_at_start.h"

#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/form_main.h"
#include "config/config_record.h"
#include "recording/comtrade.h"

namespace movanta::app {

bool openAtStart(TFormMain& form, acquisition::RunController& controller,
                 acquisition::ProgramState& state, const std::string& file,
                 const std::string& importTo) {
    recording::comtrade::OpenedRecord opened = recording::comtrade::openForView(file, importTo);
    for (const std::string& note : opened.notes) controller.logLine("\r\n" + note);
    if (!opened.record) {
        controller.logLine("\r\n不能打开文件: " + opened.error);
        form.message(opened.error, "不能打开文件");
        return false;
    }
    recording::HistoryRecord record = std::move(*opened.record);
    // As a history record is loaded: the machine configuration is kept and
    // the record's own is applied, with the record's sample rate.
    controller.borrow();
    config::Configuration& cfg = state.configuration();
    config::applyConfigRecord(record.configRecord, cfg);
    cfg.card.ChnFrq = record.sampleRate;
    if (!opened.recordPath.empty() && opened.recordPath != file)
        controller.logLine("\r\n导入的记录文件: " + opened.recordPath);
    controller.logLine(record.eventLogLine());
    form.showRecord(std::move(record));
    return true;
}

}  // namespace movanta::app
