// The main window's printing and picture copies: `menuPrint` and
// `ToolButtonPrint` (the print dialog, then the waveform, the text grid's
// table or the event log as pages), `menuPrinterSetup`, `menuCopyWave`
// (graph options, then the waveform to the clipboard), the print preview
// in the plot and the automatic print of a fault record. Pages go to the
// chosen or configured printer, and without one to the PDF file
// "P" + yyyymmddhhnnss + ".pdf" in the save path, named in the event log.
// A job is drawn a few pages at a time between the window's other work,
// with progress and cancel, so that block intake goes on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <memory>

#include "display/ui/wave_print.h"

class QPlainTextEdit;
class QPrinter;
class QProgressDialog;
class QTimer;

namespace movanta::configui {
class CommandRegistry;
class WindowContext;
}  // namespace movanta::configui

namespace movanta::recording {
struct HistoryRecord;
}

namespace movanta::display {

class TFormGraphType;
class TFormPrintProp;
class TextViews;
class WaveformView;

class PrintService : public QObject {
    Q_OBJECT
public:
    PrintService(configui::WindowContext& ctx, configui::CommandRegistry& commands, WaveformView& view,
                 TextViews& texts, QPlainTextEdit* memo, QObject* parent = nullptr);
    ~PrintService() override;

    TFormPrintProp* printDialog() const { return m_printProp; }
    TFormGraphType* graphDialog() const { return m_graphType; }

    /// `menuPrint`: the print dialog for the view kind shown; OK prints.
    void menuPrintClick();
    /// `menuPrinterSetup`: the printer set-up dialog.
    void menuPrinterSetupClick();
    /// `menuCopyWave`: the graph options, then the picture to the clipboard.
    void menuCopyWaveClick();

    /// The waveform print job of the view as it stands (manual or automatic).
    /// False when there is nothing to print or the output cannot be opened.
    bool printWave(bool automatic);
    /// The view's text table (view kind 1) or the event log (2) as text pages.
    bool printText(int viewKind);
    /// The automatic print of the record just shown.
    void autoPrint();
    /// Draws preview page `page` into the main window's plot.
    void preview(int page);

    /// The printer jobs go to: the one chosen with `menuPrinterSetup`, else
    /// the configured default; empty when pages go to a PDF file.
    QString printerName() const;
    /// A job is being drawn or waits.
    bool busy() const { return m_job != nullptr || !m_waiting.empty(); }
    /// The file the last job without a printer went to.
    const QString& lastFile() const { return m_lastFile; }
    /// The options of the print dialog as applied.
    const PrintProp& prop() const;

private:
    struct Job;
    WavePrintJob waveJob(bool automatic, std::shared_ptr<std::vector<uint16_t>>& words,
                         std::shared_ptr<ViewModel>& copy);
    using Build = std::function<void(PageJob&, QPaintDevice*, const PageMetrics&)>;
    bool start(std::unique_ptr<Job> job, const QString& title, Build build);
    void step();
    void finish(bool cancelled);
    QStringList coverLines(const PrintProp& p);
    /// The page the printer (or the PDF) has, in its pixels, and its resolution.
    QSize pageSize(double* dpi) const;

    configui::WindowContext& m_ctx;
    configui::CommandRegistry& m_commands;
    WaveformView& m_view;
    TextViews& m_texts;
    QPlainTextEdit* m_memo;
    TFormPrintProp* m_printProp = nullptr;
    TFormGraphType* m_graphType = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printerChosen = false;
    QString m_chosenName;  // the printer set up (empty: to a file)
    std::unique_ptr<Job> m_job;
    /// Jobs that wait for the one being drawn (an automatic print after a
    /// fault record is never dropped).
    struct Waiting;
    std::deque<std::unique_ptr<Waiting>> m_waiting;
    QTimer* m_timer = nullptr;
    QString m_lastFile;
};

}  // namespace movanta::display
