/*
 * Two processing panels built on ProcessingPanel, which holds the channel and FFT entries, the
 * status line and the hand-off of results to the shared spectrum window. Each action copies the
 * section on screen with takeSection, then posts a job to the panel's worker that feeds the copy
 * to the engine bridge or the signal library and computes; the completion then updates the panel's
 * flags and presents the series. m_busy, set through setBusy, keeps a single job out at a time.
 * The engine panel must be started first and returns to stopped when a failure shows the engine
 * gone.
 */
#include "extproc/ui/form_processing.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "display/ui/waveform_view.h"
#include "display/view_model.h"
#include "extproc/shown_section.h"
#include "extproc/spectrum_layout.h"
#include "extproc/ui/form_spectrum.h"
#include "extproc/ui/processing_worker.h"

namespace movanta::extprocui {

using namespace movanta::extproc;

namespace {

// All captions and status texts go through here, so they must be UTF-8.
QString u(const std::string& s) { return QString::fromUtf8(s.c_str()); }

QPushButton* button(QWidget* parent, const char* caption, const char* name) {
    auto* b = new QPushButton(u(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The section on screen: the view buffer and its ring addressing.
struct Section {
    // base stays null when the view has no valid wave, and takeSection reports that as no data.
    const uint16_t* base = nullptr;
    int32_t block = 0, frames = 0, firstBlock = 0, stride = 0, start = 0, width = 0;
    float rate = 0;
};

Section section(const configui::WindowContext& ctx) {
    Section s;
    const display::ViewModel* vm = ctx.viewModel();
    if (!vm || !vm->valid()) return s;
    const display::ViewBuffer& b = vm->buffer();
    s.base = b.words.data();
    s.block = b.samplesPerBlock;
    s.frames = b.frames;
    s.firstBlock = b.firstBlock;
    s.stride = b.stride;
    s.start = vm->state().xStart;
    // Never wider than the ring's frame count.
    s.width = std::min(vm->state().displayWidth, b.frames);
    s.rate = float(b.sampleRate);
    return s;
}

// The order matches the caption tables of both panels: button i runs kAnalyses[i], so the two must
// change together.
constexpr Analysis kAnalyses[] = {Analysis::PowerSpectrum,   Analysis::CrossSpectrum,    Analysis::Coherence,
                                  Analysis::Transfer,        Analysis::AutoCorrelation, Analysis::CrossCorrelation};

}  // namespace

// ---------------------------------------------------------------- shared panel

ProcessingPanel::ProcessingPanel(configui::WindowContext& ctx, std::string formName, TFormSpectrum* spectrum,
                                 QWidget* parent)
    : TFormDialog(ctx, std::move(formName), parent), m_spectrum(spectrum) {
    setModal(false);
    m_controls = new QWidget(this);
    m_chn1 = configui::namedEdit(m_controls, "EditChn1");
    m_chn2 = configui::namedEdit(m_controls, "EditChn2");
    m_fft = configui::namedEdit(m_controls, "EditFFT");
    // Defaults: first channel 0, second channel 1, 256 FFT points.
    m_chn1->setText(QStringLiteral("0"));
    m_chn2->setText(QStringLiteral("1"));
    m_fft->setText(QStringLiteral("256"));
    auto* g = new QGridLayout(m_controls);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(labelFor(m_chn1, u("处理通道"), "LabelChn1"), 0, 0);
    g->addWidget(m_chn1, 0, 1);
    g->addWidget(labelFor(m_chn2, u("第二通道"), "LabelChn2"), 0, 2);
    g->addWidget(m_chn2, 0, 3);
    g->addWidget(labelFor(m_fft, u("FFT点数"), "LabelFFT"), 0, 4);
    g->addWidget(m_fft, 0, 5);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setWordWrap(true);
    // Only a typed change counts: leaving an untouched entry (another window
    // taking the focus) must not replace the status.
    for (QLineEdit* e : {m_chn1, m_chn2})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (!e->isModified()) return;
            e->setModified(false);
            channelEdited(e == m_chn1 ? 1 : 2);
        });
    // Every finish, typed or not, rewrites the FFT text as its snapped power of two, so 1000
    // becomes 512.
    connect(m_fft, &QLineEdit::editingFinished, this, [this] {
        m_fft->setText(QString::number(snapFftPoints(configui::text(m_fft).c_str())));
    });
}

void ProcessingPanel::setStatus(const std::string& text) { m_status->setText(u(text)); }
std::string ProcessingPanel::status() const { return m_status->text().toStdString(); }

int ProcessingPanel::channels() const { return context().configuration().channels.Analog_Num; }

std::string ProcessingPanel::channelName(int c) const {
    // A channel out of range has no name.
    if (c < 0 || c >= channels()) return {};
    return context().configuration().channels.analog[size_t(c)].ChnName;
}

bool ProcessingPanel::viewHasWave() const {
    const display::ViewModel* vm = context().viewModel();
    return vm && vm->valid();
}

void ProcessingPanel::channelEdited(int which) {
    QLineEdit* e = which == 1 ? m_chn1 : m_chn2;
    bool ok = false;
    // Empty or unparsable text counts as 0. The value is wrapped (with 8 channels, −1 becomes 7
    // and 8 becomes 0) and written back, so the entry, m_c1/m_c2 and the tooltip agree.
    int c = configui::text(e).empty() ? 0 : e->text().toInt(&ok);
    c = wrapChannel(ok ? c : 0, channels());
    e->setText(QString::number(c));
    (which == 1 ? m_c1 : m_c2) = c;
    e->setToolTip(u("通道名:" + channelName(c)));
    setStatus((which == 1 ? "提示:处理通道的名称为:" : "提示:第二处理通道的名称为:") + channelName(c));
}

void ProcessingPanel::followOscilloscope() {
    // Applies only while a run is active; otherwise the typed channels stay.
    if (!context().runActive()) return;
    QWidget* main = context().mainWindow();
    const auto* view = main ? main->findChild<display::WaveformView*>() : nullptr;
    // The view draws with the oscilloscope's settings only in its run's layout.
    const config::OscilSettings* o = view ? view->oscilloscope() : nullptr;
    if (!o) return;
    const ChannelPair p = followTraces({o->trace[0].use != 0, o->trace[0].chn},
                                       {o->trace[1].use != 0, o->trace[1].chn}, {m_c1, m_c2});
    // Only a changed channel is rewritten and passed through channelEdited, which wraps it and
    // refreshes its name and status.
    if (p.first != m_c1) {
        m_chn1->setText(QString::number(p.first));
        channelEdited(1);
    }
    if (p.second != m_c2) {
        m_chn2->setText(QString::number(p.second));
        channelEdited(2);
    }
}

void ProcessingPanel::showEvent(QShowEvent* e) {
    TFormDialog::showEvent(e);
    followOscilloscope();
    // Normalises both entries after following the traces; the status they set is then replaced by
    // the point count or the no-data warning.
    channelEdited(1);
    channelEdited(2);
    const Section s = section(context());
    m_fft->setToolTip(u("数据点数:" + std::to_string(s.width)));
    setStatus(viewHasWave() ? "提示:处理的数据点数=" + std::to_string(s.width) : "警告:没有AD数据可供处理!");
}

void ProcessingPanel::hideEvent(QHideEvent* e) {
    // Hiding a panel also hides the spectrum window and its menu item.
    if (m_spectrum && m_spectrum->isVisible()) {
        m_spectrum->hide();
        showSpectrumItem(false);
    }
    TFormDialog::hideEvent(e);
}

void ProcessingPanel::showSpectrumItem(bool visible) {
    if (QWidget* main = context().mainWindow())
        if (auto* a = main->findChild<QAction*>(QStringLiteral("menuViewSpectrum"))) a->setVisible(visible);
}

void ProcessingPanel::present(Analysis a, const std::string& name1, const std::string& name2, std::vector<double> y,
                              std::vector<double> x) {
    // presentation supplies the labels, the dB choice and the status text for this analysis and
    // these channel names.
    const Presentation p = presentation(a, name1, name2);
    SpectrumResult r{std::move(y), std::move(x), p.kind, p.title, p.xLabel, p.yLabel};
    m_spectrum->present(std::move(r), p.dbAxis);
    showSpectrumItem(true);
    setStatus(p.shown);
}

bool ProcessingPanel::takeSection(SectionCopy& out) {
    const Section s = section(context());
    // Without a valid wave nothing is copied, and the caller stops.
    if (!s.base) {
        setStatus("错误!无AD数据!");
        return false;
    }
    const config::ChannelModel& cm = context().configuration().channels;
    const int n = cm.Analog_Num;
    const display::ViewBuffer& b = context().viewModel()->buffer();
    // The copy is taken before any job is posted, so the job works on its own data rather than the
    // live view buffer.
    out.words = copySection(b.words, {s.block, s.frames, s.firstBlock, s.stride, s.start, s.width});
    out.blockFrames = s.block;
    out.stride = s.stride;
    out.channels = n;
    out.points = s.width;
    out.rate = s.rate;
    // zeroCode and fullScaleCode come from the card's capacity and enter the per-channel scaling
    // together with the offsets and coefficients.
    const config::CardCapacity& cap = context().loadContext().capacity;
    out.zeroCode = cap.zeroCode;
    out.fullScaleCode = cap.fullScaleCode;
    // One name, unit, offset and coefficient per analog channel, in channel order; sendSection
    // passes them as parallel arrays.
    for (int j = 0; j < n; ++j) {
        out.names.push_back(cm.analog[size_t(j)].ChnName);
        out.units.push_back(cm.analog[size_t(j)].ChnUnits);
        out.offsets.push_back(cm.analog[size_t(j)].ChnCoeA);
        out.coefficients.push_back(cm.analog[size_t(j)].ChnCoeB);
    }
    // A section outside the ring leaves an empty copy, which the bridge refuses.
    if (out.words.empty()) out.points = 0;
    return true;
}

// ---------------------------------------------------------------- engine window

namespace {

// The engine's side of a send, on the worker thread. The copy is a ring of
// exactly the section's frames, starting at its first frame.
int32_t sendSection(const EngineEntries& e, const SectionCopy& s) {
    // The pointer arrays point into the strings of s and are valid only while s lives, which the
    // job's shared pointer ensures for the call.
    std::vector<const char*> np(s.names.size()), up(s.units.size());
    for (size_t j = 0; j < s.names.size(); ++j) np[j] = s.names[j].c_str();
    for (size_t j = 0; j < s.units.size(); ++j) up[j] = s.units[j].c_str();
    // Raw mode sends the codes without offsets, coefficients or the code range.
    if (s.raw)
        return e.SendOrigADToMatlab(s.words.data(), 0, 0, s.blockFrames, s.points, 0, s.stride, s.channels,
                                    np.data(), up.data(), 0, s.points, s.rate);
    return e.SendADToMatlab(s.words.data(), 0, 0, s.blockFrames, s.points, 0, s.stride, s.channels, np.data(),
                            up.data(), s.offsets.data(), s.coefficients.data(), 0, s.points, s.rate, s.zeroCode,
                            s.fullScaleCode);
}

// After a failed call: the engine still answers, or it died or hung and
// the bridge has ended it.
bool engineLost(const EngineEntries& e) { return e.SendCmd("") == 0; }

// sent means the engine took the section; lost means that after a failure it no longer answers, so
// the panel returns to stopped.
struct SendOutcome {
    bool sent = false, lost = false;
};

// ok means the commands ran and, in direct mode, both series were read.
struct AnalysisOutcome {
    bool sent = false, ok = false, lost = false;
    std::vector<double> y, x;
};

AnalysisOutcome runAnalysis(const EngineEntries& e, const SectionCopy& s, const EngineCommand& c, bool direct) {
    AnalysisOutcome o;
    o.sent = sendSection(e, s) == 1;
    if (!o.sent) {
        // The engine is probed only after a failed send.
        o.lost = engineLost(e);
        return o;
    }
    if (!direct) {
        // The engine draws the figure itself.
        o.ok = e.SendCmd(c.plotted.c_str()) == 1;
        if (o.ok && !c.drawing.empty()) o.ok = e.SendCmd(c.drawing.c_str()) == 1;
        // In this path a failed command marks the engine lost directly, without the probe.
        o.lost = !o.ok;
        return o;
    }
    // An earlier result under these names must never show under a new title.
    if (e.SendCmd(("clear " + c.yVar + " " + c.xVar).c_str()) != 1) {
        o.lost = true;
        return o;
    }
    // Runs one command, then reads y and x into buffers of the engine's reported size; a size of 0
    // or below, or two unequal sizes, reads nothing.
    auto fetch = [&](const std::string& cmd) {
        if (e.SendCmd(cmd.c_str()) != 1) return false;
        const int32_t n = e.GetMatlabVarSize(c.yVar.c_str());
        // Both variables must have the size the buffers get, or nothing is read.
        if (n <= 0 || e.GetMatlabVarSize(c.xVar.c_str()) != n) return false;
        o.y.assign(size_t(n), 0.0);
        o.x.assign(size_t(n), 0.0);
        // yComplex selects the complex reader for y; x is always read as doubles.
        const int32_t ry = c.yComplex ? e.GetMatlabComplexVar(o.y.data(), c.yVar.c_str())
                                      : e.GetMatlabDoubleVar(o.y.data(), c.yVar.c_str());
        return ry == 1 && e.GetMatlabDoubleVar(o.x.data(), c.xVar.c_str()) == 1;
    };
    o.ok = fetch(c.assigned);
    // The retry command runs only when the first attempt failed and a retry is given.
    if (!o.ok && !c.retry.empty()) o.ok = fetch(c.retry);
    if (!o.ok) {
        // A partial read is discarded so that no half-filled series reaches the spectrum window.
        o.y.clear();
        o.x.clear();
        o.lost = engineLost(e);
    }
    return o;
}

}  // namespace

TFormMatEng::TFormMatEng(configui::WindowContext& ctx, EngineEntries e, TFormSpectrum* spectrum, QWidget* parent)
    : ProcessingPanel(ctx, "MatEng", spectrum, parent), m_e(e), m_worker(std::make_unique<ProcessingWorker>()) {
    setWindowTitle(u("MATLAB环境信号处理面板"));
    m_start = button(this, "启动MATLAB", "ButtonStart");
    m_send = button(this, "AD值送MATLAB", "ButtonSend");
    // Same order as kAnalyses.
    const char* captions[][2] = {{"求功率谱", "ButtonPSD"},       {"求互功率谱", "ButtonCPSD"},
                                 {"求相干函数", "ButtonCohere"}, {"求传递函数", "ButtonTransfer"},
                                 {"求自相关", "ButtonAutoCorr"}, {"求互相关", "ButtonCorr"}};
    m_direct = new QCheckBox(u("独立图形"), this);
    m_direct->setObjectName(QStringLiteral("CheckBoxDirectDisp"));
    m_orig = new QCheckBox(u("原始量"), this);
    m_orig->setObjectName(QStringLiteral("CheckBoxOrigAD"));
    m_dispSpect = button(this, "谱图窗口", "ButtonDispSpect");
    m_dispSpect->setEnabled(false);
    auto* exit = button(this, "退出", "ButtonExit");

    auto* grid = new QGridLayout;
    grid->addWidget(m_start, 0, 0);
    grid->addWidget(m_send, 0, 1);
    grid->addWidget(m_direct, 0, 2);
    for (int i = 0; i < 6; ++i) {
        auto* b = button(this, captions[i][0], captions[i][1]);
        m_analyses.push_back(b);
        // The analyses fill rows 1 and 2, three per row, below the start row.
        grid->addWidget(b, 1 + i / 3, i % 3);
        const Analysis a = kAnalyses[i];
        connect(b, &QPushButton::clicked, this, [this, a] { analyse(a); });
    }
    grid->addWidget(m_orig, 3, 0);
    grid->addWidget(m_dispSpect, 3, 1);
    grid->addWidget(exit, 3, 2);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_controls);
    v->addLayout(grid);
    v->addWidget(m_status);

    connect(m_start, &QPushButton::clicked, this, &TFormMatEng::ButtonStartClick);
    connect(m_send, &QPushButton::clicked, this, &TFormMatEng::ButtonSendClick);
    connect(exit, &QPushButton::clicked, this, &QWidget::hide);
    // Direct display reveals the spectrum menu item and enables the spectrum button; turning it
    // off only disables the button.
    connect(m_direct, &QCheckBox::toggled, this, [this](bool on) {
        if (on) showSpectrumItem(true);
        m_dispSpect->setEnabled(on);
    });
    connect(m_dispSpect, &QPushButton::clicked, this, [this] {
        m_spectrum->show();
        m_spectrum->raise();
    });
    // Send and the analyses stay off until the engine has started.
    enableAnalyses(false);
    setStatus("请先启动MATLAB以进行下一步操作!");
}

// The worker goes first: a call still out finishes (or times out) while
// the window it reports to still exists.
TFormMatEng::~TFormMatEng() { m_worker.reset(); }

void TFormMatEng::enableAnalyses(bool on) {
    m_send->setEnabled(on);
    for (auto* b : m_analyses) b->setEnabled(on);
}

void TFormMatEng::setBusy(bool on) {
    m_busy = on;
    m_start->setEnabled(!on);
    // Send and the analyses come back only when the panel is idle and the engine is running.
    enableAnalyses(!on && m_started);
    if (on) setCursor(Qt::BusyCursor);
    else unsetCursor();
}

void TFormMatEng::markStopped() {
    m_started = false;
    m_sent = false;
    m_start->setText(u("启动MATLAB"));
    enableAnalyses(false);
}

void TFormMatEng::ButtonStartClick() {
    // m_busy keeps a second job from being queued while one is out.
    if (m_busy) return;
    m_sent = false;
    const EngineEntries e = m_e;
    if (!m_started) {
        const std::string before = status();
        setStatus("提示:正在启动MATLAB...");
        setBusy(true);
        // Shared between the job and its completion.
        auto result = std::make_shared<int32_t>(0);
        m_worker->post(this, [e, result] { *result = e.InitialEngine(); }, [this, result, before] {
            if (*result == 1) {
                m_started = true;
                m_start->setText(u("关闭MATLAB"));
                setStatus("MATLAB已启动,请先送AD结果给MATLAB.");
            } else {
                // A failed start restores the status shown before the attempt.
                setStatus(before);
            }
            setBusy(false);
        });
    } else {
        setBusy(true);
        // Closing always ends in the stopped state, whatever CloseEngine returns.
        m_worker->post(this, [e] { e.CloseEngine(); }, [this] {
            markStopped();
            setStatus("请先启动MATLAB以进行下一步操作!");
            setBusy(false);
        });
    }
}

void TFormMatEng::ButtonSendClick() {
    if (m_busy) return;
    if (!m_started) {
        setStatus("错误!未启动MATLAB!");
        return;
    }
    auto s = std::make_shared<SectionCopy>();
    if (!takeSection(*s)) return;
    s->raw = m_orig->isChecked();
    setStatus("提示: 正进行AD数据预处理...");
    setBusy(true);
    const EngineEntries e = m_e;
    auto outcome = std::make_shared<SendOutcome>();
    m_worker->post(
        this,
        [e, s, outcome] {
            outcome->sent = sendSection(e, *s) == 1;
            if (!outcome->sent) outcome->lost = engineLost(e);
        },
        [this, outcome] {
            // m_sent follows the latest send attempt, and a lost engine resets the panel to
            // stopped.
            m_sent = outcome->sent;
            if (outcome->lost) markStopped();
            setStatus(m_sent ? "变量名有:采样值AD(iPoint,iChn),采样时间Fs,ChnName(),ChnUint()" : "送AD值到MATLAB失败!");
            setBusy(false);
        });
}

void TFormMatEng::analyse(Analysis a) {
    if (m_busy) return;
    if (!m_started) {
        setStatus("未启动Matlab.");
        return;
    }
    // Channels follow the oscilloscope traces first, so the command uses the channels on screen.
    followOscilloscope();
    auto s = std::make_shared<SectionCopy>();
    if (!takeSection(*s)) return;
    s->raw = m_orig->isChecked();
    const std::string n1 = channelName(m_c1), n2 = channelName(m_c2);
    // The FFT text goes in as typed; engineCommand turns the analysis, channels, names and that
    // text into the commands and the progress text.
    const EngineCommand c = engineCommand(a, m_c1, m_c2, n1, n2, configui::text(m_fft));
    const bool direct = m_direct->isChecked();
    setStatus(c.progress);
    // In direct mode the old result is cleared before the job runs.
    if (direct) m_spectrum->clearResult();
    setBusy(true);
    const EngineEntries e = m_e;
    auto outcome = std::make_shared<AnalysisOutcome>();
    m_worker->post(
        this, [e, s, c, direct, outcome] { *outcome = runAnalysis(e, *s, c, direct); },
        [this, a, n1, n2, direct, outcome] {
            m_sent = outcome->sent;
            if (outcome->lost) markStopped();
            // Either a send failure, the shown result, or the failure text; a successful run in
            // non-direct mode keeps the progress status, because the engine draws the figure
            // itself.
            if (!outcome->sent) setStatus("送AD值到MATLAB失败!");
            // A window hidden meanwhile took the spectrum window with it; its
            // result does not bring that back.
            else if (outcome->ok && direct && isVisible())
                present(a, n1, n2, std::move(outcome->y), std::move(outcome->x));
            else if (!outcome->ok) setStatus(presentation(a, n1, n2).failed);
            setBusy(false);
        });
}

// ---------------------------------------------------------------- library window

TFormMatLib::TFormMatLib(configui::WindowContext& ctx, LibraryEntries e, TFormSpectrum* spectrum, QWidget* parent)
    : ProcessingPanel(ctx, "MatLib", spectrum, parent), m_e(std::move(e)), m_worker(std::make_unique<ProcessingWorker>()) {
    setWindowTitle(u("独立信号处理面板"));
    const char* captions[][2] = {{"功率谱", "ButtonPSD"},     {"互功率谱", "ButtonCPSD"},
                                 {"相干函数", "ButtonCohere"}, {"传递函数", "ButtonTransfer"},
                                 {"自相关", "ButtonAutoCorr"}, {"互相关", "ButtonCorr"}};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        auto* b = button(this, captions[i][0], captions[i][1]);
        m_analyses.push_back(b);
        // The analyses fill rows 0 and 1, with the save buttons and exit in row 2.
        grid->addWidget(b, i / 3, i % 3);
        const Analysis a = kAnalyses[i];
        connect(b, &QPushButton::clicked, this, [this, a] { analyse(a); });
    }
    m_saveAD = button(this, "AD数据按MATLAB格式存盘", "ButtonSaveAD");
    // Saving waits until the library has prepared an array.
    m_saveAD->setEnabled(false);
    auto* saveSpectrum = button(this, "谱分析数据存盘", "ButtonSaveSpectrum");
    saveSpectrum->setToolTip(u("此功能未实现"));
    auto* exit = button(this, "退出", "ButtonExit");
    grid->addWidget(m_saveAD, 2, 0);
    grid->addWidget(saveSpectrum, 2, 1);
    grid->addWidget(exit, 2, 2);
    auto* v = new QVBoxLayout(this);
    v->addWidget(m_controls);
    v->addLayout(grid);
    v->addWidget(m_status);
    connect(m_saveAD, &QPushButton::clicked, this, &TFormMatLib::ButtonSaveADClick);
    connect(exit, &QPushButton::clicked, this, &QWidget::hide);
    setStatus("请先按MATLAB格式组织AD数据!");
}

TFormMatLib::~TFormMatLib() { m_worker.reset(); }

void TFormMatLib::setBusy(bool on) {
    m_busy = on;
    for (auto* b : m_analyses) b->setEnabled(!on);
    // Save is enabled only when the panel is idle and an array has been prepared at least once.
    m_saveAD->setEnabled(!on && m_saveADOn);
    if (on) setCursor(Qt::BusyCursor);
    else unsetCursor();
}

namespace {

// A call the library answers within this is applied before the click
// returns: a screenful takes well under a millisecond. The window's thread
// is never held longer, a few blocks at the card's usual pace.
constexpr std::chrono::milliseconds kAnswerAtOnce{100};

// prepared means SendADToMatlabArray succeeded; ok means the calculation returned usable series.
struct LibraryOutcome {
    bool prepared = false, ok = false;
    std::vector<double> y, x;
};

// The library's side of an analysis, on the worker thread: prepare the
// array from the copy, then compute. The series the library returns stay
// its own until its next call, so they are copied here.
LibraryOutcome runLibrary(const LibraryEntries& e, const SectionCopy& s, Analysis a, int32_t c1, int32_t c2,
                          int32_t fft) {
    LibraryOutcome o;
    // A missing entry counts as failure; the copy is passed as a ring that starts at its first
    // frame, as for the engine.
    o.prepared = e.SendADToMatlabArray &&
                 e.SendADToMatlabArray(s.words.data(), 0, 0, s.blockFrames, s.points, 0, s.stride, s.channels,
                                       s.offsets.data(), s.coefficients.data(), 0, s.points, s.rate, s.zeroCode,
                                       s.fullScaleCode) != 0;
    if (!o.prepared) return o;
    double *y = nullptr, *x = nullptr;
    int32_t count = 0, ok = 0;
    // A missing calculation entry leaves ok at 0.
    switch (a) {
    case Analysis::PowerSpectrum: ok = e.CalcPSD ? e.CalcPSD(&y, &x, &count, c1, fft) : 0; break;
    case Analysis::CrossSpectrum: ok = e.CalcCPSD ? e.CalcCPSD(&y, &x, &count, c1, c2, fft) : 0; break;
    case Analysis::Coherence: ok = e.CalcCohere ? e.CalcCohere(&y, &x, &count, c1, c2, fft) : 0; break;
    case Analysis::Transfer: ok = e.CalcTFE ? e.CalcTFE(&y, &x, &count, c1, c2, fft) : 0; break;
    case Analysis::AutoCorrelation: ok = e.CalcAutoCorr ? e.CalcAutoCorr(&y, &x, &count, c1, fft) : 0; break;
    case Analysis::CrossCorrelation: ok = e.CalcCorr ? e.CalcCorr(&y, &x, &count, c1, c2, fft) : 0; break;
    }
    // Results are taken only when the call succeeded, both pointers are set and count is positive.
    if (ok && y && x && count > 0) {
        o.ok = true;
        o.y.assign(y, y + count);
        o.x.assign(x, x + count);
    }
    return o;
}

}  // namespace

void TFormMatLib::analyse(Analysis a) {
    if (m_busy) return;
    // The library's array is replaced by this analysis.
    m_ready = false;
    auto s = std::make_shared<SectionCopy>();
    if (!takeSection(*s)) {
        setStatus("错误: 无可用的AD值!");
        return;
    }
    const std::string n1 = channelName(m_c1), n2 = channelName(m_c2);
    setStatus(progressText(a, n1, n2));
    // The FFT count is snapped here too, so the library gets a power of two within 32 … 65536 even
    // when the entry was not yet normalised.
    const int32_t c1 = m_c1, c2 = m_c2, fft = snapFftPoints(configui::text(m_fft).c_str());
    setBusy(true);
    const LibraryEntries e = m_e;
    auto outcome = std::make_shared<LibraryOutcome>();
    m_worker->post(
        this, [e, s, a, c1, c2, fft, outcome] { *outcome = runLibrary(e, *s, a, c1, c2, fft); },
        [this, a, n1, n2, outcome] {
            if (!outcome->prepared) {
                setStatus("错误: 无可用的AD值!");
            } else {
                // Only a prepared array allows saving; m_saveADOn keeps the save button available
                // from then on.
                m_ready = true;
                m_saveADOn = true;
                // Cleared on every prepared run, so a failed calculation does not leave the
                // earlier result standing.
                m_spectrum->clearResult();
                // A window hidden meanwhile took the spectrum window with
                // it; its result does not bring that back.
                if (outcome->ok && isVisible()) present(a, n1, n2, std::move(outcome->y), std::move(outcome->x));
                else if (!outcome->ok) setStatus(presentation(a, n1, n2).failed);
            }
            setBusy(false);
        });
    m_worker->settle(this, kAnswerAtOnce);
}

void TFormMatLib::ButtonSaveADClick() {
    if (m_busy) return;
    // m_ready is true only when the latest analysis prepared the array.
    if (!m_ready) {
        setStatus("错误: 无可用的AD值!");
        return;
    }
    const auto file = configui::Prompts::current().saveFile(this, "选择要保存的MATLAB数据文件名",
                                                            "MATLAB数据文件(*.MAT)|*.MAT", "MAT", {});
    // A cancelled dialog or a missing SaveAD entry does nothing.
    if (!file || !m_e.SaveAD) return;
    setBusy(true);
    const LibraryEntries e = m_e;
    const std::string name = *file;
    auto saved = std::make_shared<bool>(false);
    m_worker->post(
        this, [e, name, saved] { *saved = e.SaveAD(name.c_str()) != 0; },
        [this, name, saved] {
            // A failed save leaves the status unchanged.
            if (*saved) setStatus("MATLAB可直接用AD文件：" + name);
            setBusy(false);
        });
    m_worker->settle(this, kAnswerAtOnce);
}

}  // namespace movanta::extprocui
