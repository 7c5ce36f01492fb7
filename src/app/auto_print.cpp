#include "app/auto_print.h"

#include <QTimer>

#include <memory>

#include "base/ole_date.h"
#include "base/settings_store.h"
#include "display/ui/record_print.h"

namespace movanta::app {

void autoPrintRecord(const recording::HistoryRecord& rec, acquisition::ProgramState& state,
                     acquisition::Host& host, const display::ViewModel* screen) {
    const config::Configuration& cfg = state.configuration();
    display::PrintProp prop =
        display::loadPrintProp(base::SettingsKey(state.store(), "PrintProp"));
    // A4 landscape: the margins may not pass the page.
    prop = display::normalisePrintProp(prop, 29.7, 21.0);
    const std::string folder = cfg.SavePath.empty() ? state.programDir() : cfg.SavePath;
    const auto r = display::printRecordPdf(rec, cfg, prop, folder, true, base::oleNow(), screen);
    host.appendLog(r.logLine);
    if (r.ok)
        host.appendLog(display::printFileLogLine(r.path));
    else
        host.appendLog(display::printFileLogLine(r.path) + " 失败: " + r.error);
}

void printFaultRecords(acquisition::FaultStage& stage, acquisition::ProgramState& state,
                       acquisition::Host& host) {
    stage.setRecordFinishedHandler([&stage, &state, &host](const recording::RecordDescription& d) {
        if (state.configuration().recorder.AutoPrint == 0) return;
        // The ring slots hold the record only until the ring wraps past them:
        // copy them now; the pages are drawn once this intake has returned.
        auto record = std::make_shared<recording::HistoryRecord>(stage.recorder().copyFinished(d));
        QTimer::singleShot(0, [record, &state, &host] { autoPrintRecord(*record, state, host, nullptr); });
    });
}

}  // namespace movanta::app
