// Printing and picture copies in the real main window: the print dialog
// and the graph options by their object names, print jobs into PDF files
// read back with pdftotext, the job that goes to a configured printer, the
// preview in the plot and the SVG and bitmap copies on the clipboard.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <fstream>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "../../config/ui/window_test_support.h"
#include "config/config_record.h"
#include "display/ui/form_graph_type.h"
#include "display/ui/form_print_prop.h"
#include "display/ui/print_prompts.h"
#include "display/ui/print_service.h"
#include "display/ui/waveform_view.h"

using namespace movanta;

namespace {

/// A fault record an algorithm started: 3 blocks of 200 frames of a sine
/// on Chn0 and a ramp on Chn1, the trigger at frame 250.
recording::HistoryRecord sampleRecord(const config::Configuration& cfg) {
    recording::HistoryRecord r;
    // One word per configured channel in each frame.
    r.frameWords = cfg.channels.numChn();
    r.framesPerBlock = 200;
    r.blocks = 3;
    r.sampleRate = 1000.0f;
    // Trigger at block 1, offset 50: 1 × 200 + 50 = frame 250. At 1000 frames a second, that is
    // the "实际=250 ms" checked in the printed header.
    r.triggerBlock = 1;
    r.triggerOffset = 50;
    r.triggerKind = 2;
    r.algorithmNo = 0;
    r.text = "故障记录 甲";
    // 600 frames, or 3 × 200. Word 0 swings 1500 either side of 2048, word 1 climbs by 4 a frame
    // from 1000 to 3396, and all other words stay 0.
    for (int q = 0; q < 600; ++q)
        for (int w = 0; w < r.frameWords; ++w)
            r.words.push_back(static_cast<uint16_t>(
                w == 0 ? 2048 + 1500 * std::sin(q * 0.1) : w == 1 ? 1000 + 4 * q : 0));
    return r;
}

void configure(config::Configuration& c) {
    c.channels.Analog_Num = 4;
    c.channels.SW_Num = 0;
    c.channels.applyOneChannelPerLine();
    for (int ch = 0; ch < 4; ++ch) c.channels.analog[ch].ChnName = "电压" + std::to_string(ch);
    c.triggers.Algorithm_Num = 1;
    c.triggers.algorithms[0].Type = 3;
    // PreRecordTime 20 is printed as "触发前记录时间要求：20 ms".
    c.triggers.algorithms[0].PreRecordTime = 20;
}

QString pdfText(const QString& path) {
    QProcess p;
    // "-" sends the text to standard output. If the tool fails or takes more than 30 s, the output
    // is empty and every contains() check on it fails.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : out.split('\n'))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

/// With MOVANTA_SHOTS: the PDF's pages as PNG files to look at.
void keepPages(const QString& pdf, const QString& name) {
    const QString shots = qEnvironmentVariable("MOVANTA_SHOTS");
    // Pages are rendered only when the variable names a directory, at 60 dpi, with `name` as the
    // file prefix.
    if (shots.isEmpty()) return;
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, shots + "/" + name});
}

struct Shown {
    // Members are set up in declaration order, so the program exists before the print service and
    // dialog references are taken from its form.
    testing::RecorderProgram p{{}, configure};
    display::PrintService& print = *p.form->printService();
    display::TFormPrintProp& dialog = *print.printDialog();

    Shown() {
        p.form->resize(900, 600);
        p.form->show();
        // Every test starts with the sample record on screen as a fault record.
        p.form->showStoredRecord(sampleRecord(p.state->configuration()), recording::ShownSource::Fault, {});
        p.form->repaint();
    }
    QString log() const { return p.form->memo()->toPlainText(); }
    template <class T>
    T* field(const char* name) const {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }
    void type(const char* name, const QString& text) { field<QLineEdit>(name)->setText(text); }
    /// Prints and waits for the job; the PDF it wrote.
    QString printed(const std::function<bool()>& job) {
        // A refused job gives an empty path. Otherwise the service is polled every 20 ms for up to
        // 30 s, and an empty path is also returned if it is still busy.
        if (!job()) return {};
        for (int waited = 0; print.busy() && waited < 30000; waited += 20) QTest::qWait(20);
        return print.busy() ? QString() : print.lastFile();
    }
};

/// A printer that is configured: jobs go to it (a PDF file stands in for
/// the device), and the set-up dialog chooses it.
class FakePrinter : public display::PrintPrompts {
public:
    FakePrinter() { install(this); }
    ~FakePrinter() override { install(nullptr); }
    QString defaultPrinter() override { return name; }
    std::optional<QString> printerSetup(QWidget*, QPrinter&) override {
        ++setups;
        return QStringLiteral("实验室打印机");
    }
    std::unique_ptr<QPagedPaintDevice> openPrinter(const QString& printer, const QPrinter&,
                                                   const QString& jobName) override {
        opened << printer;
        jobs << jobName;
        // The "printer" is a 150 dpi PDF written to `file`, so its pages can be read back with
        // pdftotext.
        auto pdf = std::make_unique<QPdfWriter>(file);
        pdf->setResolution(150);
        return pdf;
    }
    bool startDetached(const QString& program, const QStringList& args) override {
        // Program and arguments are joined with "|". "/bin/true|" therefore means the program ran
        // with no argument.
        started << program + "|" + args.join("|");
        return true;
    }
    QString name = QStringLiteral("测试打印机");
    QString file;
    QStringList opened, jobs, started;
    int setups = 0;
};

}  // namespace

class PrintWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void printDialogFieldsAndSettings();
    void waveformJobToPdf();
    void textAndReportJobs();
    void configuredPrinterAndSetup();
    void previewInThePlot();
    void copyWaveAsSvgAndBitmap();
    void automaticPrintOfAFaultRecord();
    void oscilloscopePictureIsPrinted();
};

void PrintWindowsTest::printDialogFieldsAndSettings() {
    Shown s;
    // prepare(0) sets up the waveform job, prepare(1) the text job and prepare(2) the log job, as
    // the titles checked below show.
    s.dialog.prepare(0);
    QCOMPARE(s.dialog.objectName(), QStringLiteral("FormPrintProp"));
    QCOMPARE(s.dialog.windowTitle(), QStringLiteral("打印页属性--波形曲线"));
    auto* tabs = s.field<QTabWidget>("PageControl1");
    QCOMPARE(tabs->tabText(0), QStringLiteral("内容属性"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("页面设置"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("封面设置"));
    // No FakePrinter is installed here, so the label names the default printer.
    QCOMPARE(s.field<QLabel>("LabelPrinterName")->text(), QStringLiteral("打印机名称：缺省打印机"));
    s.dialog.show();
    for (int t = 0; t < 3; ++t) {
        tabs->setCurrentIndex(t);
        testing::keepShot(s.dialog, QStringLiteral("FormPrintProp_%1").arg(t));
    }
    tabs->setCurrentIndex(0);

    // The fixed scale shows its fields instead of the page count.
    QVERIFY(s.field<QLineEdit>("EditWavePage")->isVisible());
    QVERIFY(!s.field<QLineEdit>("EditPerPoint")->isVisible());
    s.field<QCheckBox>("CheckBoxFixScale")->setChecked(true);
    QVERIFY(!s.field<QLineEdit>("EditWavePage")->isVisible());
    QVERIFY(s.field<QLineEdit>("EditPerTime")->isVisible());
    QVERIFY(s.field<QLabel>("LabelNumSamp")->text().startsWith(QStringLiteral("每页打印")));
    QVERIFY(s.field<QLabel>("LabelPageWidth")->text().startsWith(QStringLiteral("页波形宽度=")));
    QCOMPARE(s.field<QLineEdit>("EditPerTime")->toolTip(), QStringLiteral("等价采样点数=200"));
    testing::keepShot(s.dialog, QStringLiteral("FormPrintProp_fixed"));

    // Typed values are normalised when applied; Cancel applies them too.
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"EditScaleNum", "2", "5"},        {"EditScaleNum", "x", "8"},  {"EditLineWidth", "0", "1"},
        {"EditLineWidth", "500", "100"},   {"EditWavePage", "-3", "1"}, {"EditSpaceUp", "-1", "0.00"},
        {"EditSpaceLeft", "99", "29.70"},  {"EditLineSpace", "-2", "0.00"}, {"EditPerPoint", "0", "1"},
        {"EditPerTime", "-150", "150"},    {"EditPerTime", "abc", "1"},
    };
    for (const auto& c : cases) {
        s.type(c.field, QString::fromUtf8(c.typed));
        s.field<QPushButton>("ButtonCancel")->click();
        QCOMPARE(s.field<QLineEdit>(c.field)->text(), QString::fromUtf8(c.shown));
        s.dialog.show();
    }
    s.dialog.prepare(1);
    QCOMPARE(s.dialog.windowTitle(), QStringLiteral("打印页属性--波形文字"));
    // The text job hides the waveform group and the preview button.
    QVERIFY(!s.field<QGroupBox>("GroupBoxWave")->isVisible());
    QVERIFY(!s.field<QPushButton>("ButtonPreview")->isVisible());
    s.dialog.prepare(2);
    QCOMPARE(s.dialog.windowTitle(), QStringLiteral("打印页属性--运行日志"));

    // Written to \PrintProp and read back by a new dialog.
    s.type("EditPageHeader", QStringLiteral("页眉"));
    s.field<QPushButton>("ButtonCancel")->click();
    s.dialog.storeSettings();
    // A new dialog reads the values that storeSettings just wrote.
    display::TFormPrintProp again(*s.p.form);
    QCOMPARE(again.prop().PageHeader, std::string("页眉"));
    QCOMPARE(again.prop().PerSampTime, 1.0);
    QCOMPARE(again.prop().PageSpaceLeftCM, 29.7);
    // The configuration record carries them.
    const config::ConfigRecord record = config::packConfigRecord(s.p.state->configuration(), 0);
    config::Configuration other;
    QVERIFY(config::applyConfigRecord(record, other));
    QCOMPARE(other.print.PerSampTime, 1.0f);
    QCOMPARE(other.print.PageSpaceLeftCM, 29.7f);
}

void PrintWindowsTest::waveformJobToPdf() {
    Shown s;
    std::ofstream((s.p.dir.path() / "cover.txt").string()) << "封面第一行\n试验报告\n";
    display::PrintProp p;
    p.PageHeader = "页眉";
    p.PageFooter = "页脚";
    p.WavePage = 2;
    p.IDGraphInst = true;
    p.IDWaveColor = true;
    p.IDAutoCover = true;
    p.CoverPageTextFile = (s.p.dir.path() / "cover.txt").string();
    s.dialog.setProp(p);
    s.dialog.apply();
    // First line of the first mark's label. It must show up in the PDF with marks on and be
    // missing once IDGraphInst is off.
    const QString firstMarkLine =
        QString::fromStdString(s.p.form->waveformView()->overlay().texts[0]).split('\n').first().trimmed();
    QVERIFY(!firstMarkLine.isEmpty());

    const QString pdf = s.printed([&] { return s.print.printWave(false); });
    // Output files are named P, then 14 digits, then .pdf.
    QVERIFY(QFileInfo(pdf).fileName().contains(QRegularExpression(QStringLiteral("^P\\d{14}\\.pdf$"))));
    QVERIFY(QFileInfo::exists(pdf));
    QVERIFY(s.log().contains(QStringLiteral("手动打印波形于:")));
    QVERIFY(s.log().contains(QStringLiteral("打印输出到文件:") + pdf));
    const QString text = pdfText(pdf);
    // Cover, trigger information and two waveform pages.
    QCOMPARE(pdfPages(pdf), 4);
    // (pdftotext joins runs of blanks: the header is checked in its parts.)
    for (const char* want : {"封面第一行", "试验报告", "页眉", "打印日期 ", "录波启动算法信息",
                             "模拟量启动录波记录波形！", "启动算法编号：0", "触发前记录时间要求：20 ms",
                             "触发前记录时间实际=250 ms", "页脚《第 1/2 页》", "页脚《第 2/2 页》", "电压0"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + " in " + text));
    // The yellow mark's label is on the first waveform page.
    QVERIFY2(text.contains(firstMarkLine), qPrintable(firstMarkLine));
    keepPages(pdf, QStringLiteral("print_wave"));

    // Without the marks switch the label is not printed; the special cover
    // program skips the text cover once.
    p = s.dialog.prop();
    p.IDGraphInst = false;
    p.CoverPageProgFile = "/bin/true";
    s.dialog.setProp(p);
    // No default printer, so the wave job still goes to a file, while the special cover program's
    // start is captured.
    FakePrinter none;
    none.name.clear();
    s.dialog.findChild<QPushButton*>("ButtonSpecialPrint")->click();
    QCOMPARE(none.started, QStringList{QStringLiteral("/bin/true|")});  // no data file: no argument
    // printWave(true) is logged as an automatic print (自动打印). printWave(false) is logged as a
    // manual one.
    const QString plain = pdfText(s.printed([&] { return s.print.printWave(true); }));
    QVERIFY(!plain.contains(firstMarkLine));
    QVERIFY(!plain.contains(QStringLiteral("封面第一行")));
    QVERIFY(s.log().contains(QStringLiteral("自动打印波形于:")));
}

void PrintWindowsTest::textAndReportJobs() {
    Shown s;
    s.p.form->appendLog("报告第二行");
    const QString report = s.printed([&] { return s.print.printText(2); });
    const QString text = pdfText(report);
    QVERIFY2(text.contains(QStringLiteral("运行日志:")), qPrintable(report + ": " + text));
    QVERIFY(text.contains(QStringLiteral("运行日志:")));
    QVERIFY(text.contains(QStringLiteral("报告第二行")));
    QVERIFY(text.contains(QStringLiteral("《第 1/1 页》")));
    // Switching to the text view makes printText(1) print the record's numbers.
    s.p.item("menuViewText")->trigger();
    const QString grid = pdfText(s.printed([&] { return s.print.printText(1); }));
    QVERIFY(grid.contains(QStringLiteral("故障记录 甲")));
    // 600 rows of numbers: more than one page.
    QVERIFY(grid.contains(QStringLiteral("《第 2/")));
    keepPages(s.print.lastFile(), QStringLiteral("print_grid"));
    QVERIFY(s.print.lastFile() != report);
    QVERIFY(QFileInfo::exists(report));

    // A job asked for while another is drawn waits for it; each gets a file
    // of its own, also within one second.
    s.p.item("menuViewWave")->trigger();
    // The second job is asked for while the first is still drawn, so the service is busy until
    // both finish.
    QVERIFY(s.print.printText(2));
    QVERIFY(s.print.printWave(true));
    QVERIFY(s.print.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!s.print.busy(), 30000);
    const QStringList files = s.log().split('\n').filter(QStringLiteral("打印输出到文件:"));
    // Four files in the log: the report and the grid from above, plus these two jobs. Each name is
    // different.
    QCOMPARE(files.size(), 4);
    QCOMPARE(QSet<QString>(files.begin(), files.end()).size(), 4);
    QVERIFY(pdfText(s.print.lastFile()).contains(QStringLiteral("《第 1/1 页》")));

    // A long job cancelled from its progress box leaves no file.
    display::PrintProp wide = s.dialog.prop();
    // A 5 cm line space leaves one row a page, so the job runs long enough to be cancelled.
    wide.LineSpaceCM = 5.0;  // one row a page: some 600 pages
    s.dialog.setProp(wide);
    s.p.item("menuViewText")->trigger();
    QVERIFY(s.print.printText(1));
    auto* progress = s.p.form->findChild<QProgressDialog*>("ProgressPrint");
    QVERIFY(progress);
    progress->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!s.print.busy(), 30000);
    QVERIFY(!QFileInfo::exists(s.print.lastFile()));
    QVERIFY(!s.log().contains(QStringLiteral("打印输出到文件:") + s.print.lastFile()));
}

void PrintWindowsTest::configuredPrinterAndSetup() {
    // Made before the program, so the prompts are already installed when the print service is
    // created.
    FakePrinter printer;
    Shown s;
    // The path is set later; it is only needed when openPrinter runs for a job.
    printer.file = QString::fromStdString((s.p.dir.path() / "printer.pdf").string());
    QCOMPARE(s.print.printerName(), QStringLiteral("测试打印机"));
    QVERIFY(s.print.printWave(false));
    QTRY_VERIFY(!s.print.busy());
    QCOMPARE(printer.opened, QStringList{QStringLiteral("测试打印机")});
    QVERIFY(printer.jobs.front().endsWith(QStringLiteral("打印任务")));
    QVERIFY(pdfText(printer.file).contains(QStringLiteral("《第 1/1 页》")));
    // Printer jobs log no output-file line.
    QVERIFY(!s.log().contains(QStringLiteral("打印输出到文件:")));

    // The set-up dialog chooses another printer; the dialog names it.
    s.p.item("menuPrinterSetup")->trigger();
    QCOMPARE(printer.setups, 1);
    s.dialog.prepare(0);
    QCOMPARE(s.dialog.findChild<QLabel*>("LabelPrinterName")->text(), QStringLiteral("打印机名称：实验室打印机"));
    QVERIFY(s.print.printWave(false));
    QTRY_VERIFY(!s.print.busy());
    QCOMPARE(printer.opened.back(), QStringLiteral("实验室打印机"));
}

void PrintWindowsTest::previewInThePlot() {
    Shown s;
    display::PrintProp p;
    // Three waveform pages. The preview starts at page 1 of 3.
    p.WavePage = 3;
    p.WavePrintPreviewScale = true;
    s.dialog.setProp(p);
    s.dialog.prepare(0);
    s.dialog.show();
    s.dialog.findChild<QPushButton*>("ButtonPreview")->click();
    display::WaveformView& view = *s.p.form->waveformView();
    QVERIFY(view.previewShown());
    QCOMPARE(s.dialog.findChild<QPushButton*>("ButtonPreview")->toolTip(), QStringLiteral("右键选择页数(1/3页)"));
    s.dialog.previewMenu()->findChild<QAction*>("menuPreviewLastPage")->trigger();
    // previewPage counts from 0, so the last of three is 2. "Next" on the last page keeps it
    // there.
    QCOMPARE(s.dialog.previewPage(), 2);
    QCOMPARE(s.dialog.findChild<QPushButton*>("ButtonPreview")->toolTip(), QStringLiteral("右键选择页数(3/3页)"));
    s.dialog.previewMenu()->findChild<QAction*>("menuPreviewNextPage")->trigger();
    QCOMPARE(s.dialog.previewPage(), 2);
    // The page keeps its shape: grey shows above or beside it.
    const QImage shot = view.grab().toImage();
    // The corner pixel is the grey margin left when the page keeps its shape.
    QCOMPARE(shot.pixelColor(0, 0), QColor(128, 128, 128));
    QCOMPARE(shot.pixelColor(view.width() / 2, view.height() / 2).lightness() > 0, true);
    testing::keepShot(view, QStringLiteral("PrintPreview"));
    // The next redraw brings the waveform back.
    view.refresh();
    QVERIFY(!view.previewShown());
}

void PrintWindowsTest::copyWaveAsSvgAndBitmap() {
    Shown s;
    display::TFormGraphType& g = *s.print.graphDialog();
    auto answer = [&g](const std::function<void()>& fill, bool ok) {
        // Queued with a zero delay, so it fills and answers the dialog from the event loop after
        // the copy command has opened it.
        QTimer::singleShot(0, &g, [&g, fill, ok] {
            fill();
            testing::keepShot(g, QStringLiteral("FormGraphType"));
            g.findChild<QPushButton*>(ok ? "ButtonOK" : "ButtonCancel")->click();
        });
    };
    answer(
        [&g] {
            QCOMPARE(g.windowTitle(), QStringLiteral("图形格式选项-AD时域曲线"));
            g.findChild<QRadioButton*>("RadioButtonMetafile")->setChecked(true);
            g.findChild<QRadioButton*>("RadioButtonUserSize")->setChecked(true);
            g.findChild<QLineEdit*>("EditWidth")->setText("800");
            g.findChild<QLineEdit*>("EditHeight")->setText("500");
            g.findChild<QLineEdit*>("EditScaleNum")->setText("3");
            g.findChild<QLineEdit*>("EditLineWidth")->setText("0");
            g.findChild<QCheckBox*>("CheckBoxBG")->setChecked(true);
        },
        true);
    s.p.item("menuCopyWave")->trigger();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime->hasFormat(QStringLiteral("image/svg+xml")));
    const QString svg = QString::fromUtf8(mime->data(QStringLiteral("image/svg+xml")));
    QVERIFY(svg.contains(QStringLiteral("viewBox=\"0 0 800 500\"")));
    // At least one polyline for each of the 4 configured channels.
    QVERIFY(svg.count(QStringLiteral("<polyline")) >= 4);
    // The X scale and both marks' labels (the marks are included by default).
    QVERIFY(svg.contains(QStringLiteral(">40ms<")));
    // (The Chinese characters and the Latin ones after them are runs of two fonts.)
    QCOMPARE(svg.count(QStringLiteral(">瞬时值")), 2);
    // A reference into the live configuration, so later checks see what each later copy stored.
    const config::PrintSettings& ps = s.p.state->configuration().print;
    // The typed scale count 3 is stored as 4, and the line width 0 is stored as 1.
    QCOMPARE(ps.WMFScaleNum, 4);
    QCOMPARE(ps.WMFLineWidth, 1);
    QCOMPARE(ps.SizeScreen, 2);
    QCOMPARE(ps.IDBGWhite, 1);

    // The bitmap disables size, colour and width; the screen's picture goes.
    answer(
        [&g] {
            g.findChild<QRadioButton*>("RadioButtonBitmap")->setChecked(true);
            QVERIFY(!g.findChild<QGroupBox*>("GroupBoxSize")->isEnabled());
            QVERIFY(!g.findChild<QLineEdit*>("EditLineWidth")->isEnabled());
        },
        true);
    s.p.item("menuCopyWave")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), s.p.form->waveformView()->picture().size());
    QCOMPARE(ps.GraphMetaFile, 0);

    // Cancel keeps the options.
    answer([&g] { g.findChild<QRadioButton*>("RadioButtonMetafile")->setChecked(true); }, false);
    s.p.item("menuCopyWave")->trigger();
    QCOMPARE(ps.GraphMetaFile, 0);

    // Nothing shown: nothing to copy.
    testing::RecorderProgram empty;
    empty.item("menuCopyWave")->trigger();
    QCOMPARE(QString::fromStdString(empty.controller->lastNotice()), QStringLiteral("提示：没有波形！"));
}

void PrintWindowsTest::automaticPrintOfAFaultRecord() {
    testing::RecorderProgram p(std::string("[Movanta]\n") + testing::kAcTriggerSettings,
                               [](config::Configuration& c) { c.recorder.AutoPrint = 1; });
    p.form->resize(900, 600);
    p.form->show();
    p.item("menuStartMovanta")->trigger();
    // Blocks are fed up to 200 times, until the recorder's trigger leads to a record being shown.
    for (int i = 0; i < 200 && !p.form->showingRecord(); ++i) p.blocks(1);
    QVERIFY(p.form->showingRecord());
    display::PrintService& print = *p.form->printService();
    // The pages are drawn while blocks go on arriving.
    for (int i = 0; i < 3; ++i) p.blocks(1);
    QTRY_VERIFY_WITH_TIMEOUT(!print.busy(), 30000);
    const QString pdf = print.lastFile();
    QVERIFY(QFileInfo::exists(pdf));
    const QString log = p.form->memo()->toPlainText();
    QVERIFY(log.contains(QStringLiteral("自动打印波形于:")));
    QVERIFY(log.contains(QStringLiteral("打印输出到文件:") + pdf));
    const QString text = pdfText(pdf);
    for (const char* want : {"打印日期 ", "录波启动算法信息", "模拟量启动录波记录波形！", "启动算法编号：0",
                             "触发前记录时间要求：20 ms", "触发前记录时间实际=", "《第 1/1 页》"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + " in " + text));
    // Two pages: the trigger information and one waveform page, as "第 1/1 页" shows.
    QCOMPARE(pdfPages(pdf), 2);
    keepPages(pdf, QStringLiteral("auto_print"));
}

void PrintWindowsTest::oscilloscopePictureIsPrinted() {
    testing::RecorderProgram p;
    p.form->resize(900, 600);
    p.form->show();
    p.item("menuStartOscil")->trigger();
    // Five blocks so the oscilloscope has a picture to print.
    for (int i = 0; i < 5; ++i) p.blocks(1);
    display::PrintService& print = *p.form->printService();
    QVERIFY(p.form->waveformView()->oscilloscope());
    QVERIFY(print.printWave(false));
    QTRY_VERIFY_WITH_TIMEOUT(!print.busy(), 30000);
    // The two traces' scale: the oscilloscope's, not the recorder's.
    const QString text = pdfText(print.lastFile());
    // The "+2 U" scale label comes from the oscilloscope's two traces.
    QVERIFY2(text.contains(QStringLiteral("+2 U")), qPrintable(text));
    keepPages(print.lastFile(), QStringLiteral("print_oscil"));
}

QTEST_MAIN(PrintWindowsTest)
#include "print_windows_test.moc"
