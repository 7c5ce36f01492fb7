/*
 * Gives the default desktop answers for printing: the printer names Qt reports, Qt's print dialog,
 * a high-resolution QPrinter for a job, and detached processes. All callers reach these through
 * `current()`. That returns an installed replacement when there is one, and otherwise a single
 * default object.
 */
#include "display/ui/print_prompts.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

namespace movanta::display {

namespace {
// The default object answers whenever nothing is installed; `install(nullptr)` falls back to it.
PrintPrompts g_default;
PrintPrompts* g_current = nullptr;
}  // namespace

PrintPrompts& PrintPrompts::current() { return g_current ? *g_current : g_default; }
void PrintPrompts::install(PrintPrompts* prompts) { g_current = prompts; }

QString PrintPrompts::defaultPrinter() {
    const QString name = QPrinterInfo::defaultPrinterName();
    if (!name.isEmpty()) return name;
    const QStringList all = QPrinterInfo::availablePrinterNames();
    return all.isEmpty() ? QString() : all.front();
}

std::optional<QString> PrintPrompts::printerSetup(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印机设置"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // A dialog accepted with a non-native output format, such as a PDF file, yields an empty name
    // rather than nothing.
    return printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
}

std::unique_ptr<QPagedPaintDevice> PrintPrompts::openPrinter(const QString& name, const QPrinter& settings,
                                                             const QString& jobName) {
    // The job's printer is made at high resolution and copies the page layout and copy count of
    // the set-up printer. It is checked only after those are applied; an invalid one gives null,
    // and the print service then writes a PDF instead.
    auto out = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
    out->setPageLayout(settings.pageLayout());
    out->setCopyCount(settings.copyCount());
    out->setDocName(jobName);
    if (!out->isValid()) return nullptr;
    return out;
}

bool PrintPrompts::startDetached(const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
}

bool PrintPrompts::openTextEditor(const QString& file) {
    // Depends on `xdg-open` being on the path; without it nothing is started and the result is
    // false.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return false;
    return QProcess::startDetached(opener, {file});
}

}  // namespace movanta::display
