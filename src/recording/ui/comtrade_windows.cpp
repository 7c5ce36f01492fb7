#include "recording/ui/comtrade_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>

#include "analysis/ui/long_work.h"
#include "base/settings_store.h"
#include "config/config_record.h"
#include "config/save_path.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"
#include "display/view_model.h"
#include "recording/history.h"
#include "recording/ui/form_fault.h"

namespace movanta::recordingui {

namespace cmt = recording::comtrade;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

constexpr const char* kSettings = "ComtradeExport";
constexpr const char* kFailed = "导出COMTRADE失败";
constexpr cmt::DataFormat kFormats[] = {cmt::DataFormat::Binary, cmt::DataFormat::Ascii,
                                        cmt::DataFormat::Binary32, cmt::DataFormat::Float32};

int formatIndex(cmt::DataFormat f) {
    for (int i = 0; i < 4; ++i)
        if (kFormats[i] == f) return i;
    return 0;
}

std::string recordDirectory(configui::WindowContext& ctx) {
    return recording::saveDirectory(ctx.configuration().SavePath, ctx.programDir());
}

}  // namespace

// ---------------------------------------------------------------- the dialog

TFormExportComtrade::TFormExportComtrade(configui::WindowContext& ctx, QWidget* parent)
    : TFormDialog(ctx, "ExportComtrade", parent) {
    setWindowTitle(u("导出COMTRADE"));
    m_file = configui::namedEdit(this, "EditFileName");
    auto* browse = namedButton(this, "浏览...", "ButtonBrowse");
    m_revision = new QComboBox(this);
    m_revision->setObjectName(QStringLiteral("ComboRevision"));
    m_revision->addItems({QStringLiteral("1999"), QStringLiteral("2013")});
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("ComboFormat"));
    for (cmt::DataFormat f : kFormats)
        m_format->addItem(QString::fromLatin1(cmt::dataFormatName(f)));
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("ComboEncoding"));
    m_encoding->addItems({QStringLiteral("GBK"), QStringLiteral("UTF-8")});
    m_cff = new QCheckBox(u("单个文件 (.cff)"), this);
    m_cff->setObjectName(QStringLiteral("CheckCff"));
    m_whole = new QRadioButton(u("整个记录"), this);
    m_whole->setObjectName(QStringLiteral("RadioWhole"));
    m_part = new QRadioButton(u("当前显示部分"), this);
    m_part->setObjectName(QStringLiteral("RadioShown"));
    auto* range = new QButtonGroup(this);
    range->addButton(m_whole);
    range->addButton(m_part);
    m_whole->setChecked(true);
    auto* ok = namedButton(this, "确定", "ButtonOK");
    ok->setDefault(true);
    auto* cancel = namedButton(this, "取消", "ButtonCancel");

    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    form->addRow(labelFor(m_file, u("文件名(&N):"), "LabelFileName"), fileRow);
    form->addRow(labelFor(m_revision, u("版本(&R):"), "LabelRevision"), m_revision);
    form->addRow(labelFor(m_format, u("数据格式(&F):"), "LabelFormat"), m_format);
    form->addRow(labelFor(m_encoding, u("文字编码(&E):"), "LabelEncoding"), m_encoding);
    form->addRow(QString(), m_cff);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_whole);
    rangeRow->addWidget(m_part);
    rangeRow->addStretch(1);
    auto* rangeLabel = labelFor(m_whole, u("范围:"), "LabelRange");
    m_part->setAccessibleName(u("范围: 当前显示部分"));
    form->addRow(rangeLabel, rangeRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch(1);
    outer->addLayout(buttons);
    resize(520, 250);

    // The last export's choices.
    const base::SettingsKey key = ctx.store().key(kSettings);
    m_revision->setCurrentIndex(key.readInt("Revision", 1999) == 2013 ? 1 : 0);
    m_format->setCurrentIndex(std::clamp(key.readInt("Format", 0), 0, 3));
    m_encoding->setCurrentIndex(key.readInt("Utf8", 0) != 0 ? 1 : 0);
    m_cff->setChecked(key.readInt("Cff", 0) != 0);
    followRevision();

    connect(m_revision, &QComboBox::currentIndexChanged, this, [this] { followRevision(); });
    connect(browse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormExportComtrade::followRevision() {
    const bool r2013 = m_revision->currentIndex() == 1;
    // BINARY32 and FLOAT32 and the single file came with 2013; 2013 texts are UTF-8.
    for (int i = 2; i < 4; ++i) {
        auto* model = qobject_cast<QStandardItemModel*>(m_format->model());
        if (auto* item = model ? model->item(i) : nullptr) item->setEnabled(r2013);
    }
    if (!r2013 && m_format->currentIndex() >= 2) m_format->setCurrentIndex(0);
    m_cff->setEnabled(r2013);
    if (!r2013) m_cff->setChecked(false);
    m_encoding->setEnabled(!r2013);
    if (r2013) m_encoding->setCurrentIndex(1);
}

void TFormExportComtrade::prepare(const std::string& base, bool partShown) {
    m_file->setText(configui::qs(base + ".cfg"));
    m_part->setEnabled(partShown);
    if (!partShown) m_whole->setChecked(true);
    m_file->setFocus();
}

std::string TFormExportComtrade::base() const {
    return cmt::exportBaseOf(m_file->text().trimmed().toStdString());
}

cmt::ExportOptions TFormExportComtrade::options() const {
    cmt::ExportOptions o;
    o.revision = m_revision->currentIndex() == 1 ? 2013 : 1999;
    o.format = kFormats[std::clamp(m_format->currentIndex(), 0, 3)];
    o.cff = o.revision == 2013 && m_cff->isChecked();
    if (m_encoding->currentIndex() == 1) o.encoding = cmt::TextEncoding::Utf8;
    return o;
}

bool TFormExportComtrade::shownPartOnly() const {
    return m_part->isEnabled() && m_part->isChecked();
}

void TFormExportComtrade::saveChoices() {
    base::SettingsKey key = context().store().key(kSettings);
    const cmt::ExportOptions o = options();
    key.writeInt("Revision", o.revision);
    key.writeInt("Format", formatIndex(o.format));
    key.writeInt("Utf8", m_encoding->currentIndex());
    key.writeInt("Cff", o.cff ? 1 : 0);
}

void TFormExportComtrade::ButtonBrowseClick() {
    const std::filesystem::path current(m_file->text().trimmed().toStdString());
    const auto chosen = configui::Prompts::current().saveFile(
        this, "导出COMTRADE", "COMTRADE配置文件 (*.cfg)|*.cfg|COMTRADE单个文件 (*.cff)|*.cff",
        "cfg", current.parent_path().string());
    if (!chosen) return;
    m_file->setText(configui::qs(*chosen));
    // A .cff named means the single file of 2013.
    if (std::filesystem::path(*chosen).extension() == ".cff" ||
        std::filesystem::path(*chosen).extension() == ".CFF") {
        m_revision->setCurrentIndex(1);
        m_cff->setChecked(true);
    }
}

void TFormExportComtrade::ButtonOKClick() {
    const std::string b = base();
    if (b.empty() || std::filesystem::path(b).filename().empty()) {
        showMessage("请输入文件名!", kFailed);
        m_file->setFocus();
        return;
    }
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(b).parent_path();
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
        showMessage("文件夹不存在!\r\n" + dir.string(), kFailed);
        m_file->setFocus();
        return;
    }
    // Every file the export would write: a .hdr may be among them.
    for (const std::string& path : cmt::exportPaths(b, options(), true)) {
        if (!std::filesystem::exists(path, ec)) continue;
        if (!configui::Prompts::current().yesNo(this, "文件已存在,是否覆盖?\r\n" + path,
                                                "导出COMTRADE", false)) {
            m_file->setFocus();
            return;
        }
        break;
    }
    saveChoices();
    accept();
}

// ---------------------------------------------------------------- the commands

namespace {

class ComtradeWindows : public QObject {
public:
    explicit ComtradeWindows(configui::WindowContext& ctx)
        : QObject(ctx.mainWindow()), m_ctx(ctx) {}

    bool canExport() const { return !m_ctx.runActive() && m_ctx.shownData().record(); }

    void menuExportComtradeClick() {
        if (!canExport()) return;
        const recording::HistoryRecord& rec = *m_ctx.shownData().record();
        if (!m_form) {
            m_form = new TFormExportComtrade(m_ctx, m_ctx.mainWindow());
            connect(m_form, &QDialog::accepted, this, [this] { exportConfirmed(); });
        }
        if (m_form->isVisible()) {
            m_form->raise();
            return;
        }
        // Beside the record's file, or where the user exported last.
        const std::string file = m_ctx.shownData().file();
        std::string base = cmt::proposedExportBase(file, recordDirectory(m_ctx), rec.triggerTime);
        if (!m_lastFolder.empty())
            base = (std::filesystem::path(m_lastFolder) / std::filesystem::path(base).filename())
                       .string();
        m_form->prepare(base, shownPart().has_value());
        m_form->setWindowModality(Qt::ApplicationModal);
        m_form->show();
        m_form->raise();
        m_form->activateWindow();
    }

    void menuOpenRecordFileClick() {
        if (m_ctx.runActive()) return;
        const auto path = configui::Prompts::current().openFile(
            m_ctx.mainWindow(), "选定要打开的记录文件",
            "记录文件或COMTRADE文件 (*.DAT;*.cfg;*.cff)|*.DAT;*.cfg;*.cff|所有文件 (*.*)|*.*",
            recordDirectory(m_ctx));
        if (!path) return;
        cmt::OpenedRecord opened;
        // The reading cannot stop midway; a cancel leaves the view as it was.
        const bool wanted =
            analysisui::runWithProgress(m_ctx.mainWindow(), u("打开记录文件"), u("正在读取文件..."),
                                        [&](const analysis::ProgressFn&) {
                                            opened = cmt::openForView(*path, {});
                                            return true;
                                        });
        if (!wanted) return;
        // A run may have started meanwhile (remote control, automation):
        // the view belongs to it.
        if (m_ctx.runActive()) return;
        for (const std::string& note : opened.notes) m_ctx.appendLog("\r\n" + note);
        if (!opened.record) {
            m_ctx.appendLog("\r\n不能打开文件: " + opened.error);
            configui::Prompts::current().message(m_ctx.mainWindow(), opened.error, "不能打开文件");
            return;
        }
        m_ctx.showStoredRecord(std::move(*opened.record), recording::ShownSource::File,
                               opened.recordPath);
    }

private:
    /// The frames of the shown record the view shows, when that is not all of them.
    std::optional<std::pair<int64_t, int64_t>> shownPart() const {
        const display::ViewModel* vm = m_ctx.viewModel();
        const recording::HistoryRecord* rec = m_ctx.shownData().record();
        if (!vm || !vm->valid() || !rec) return std::nullopt;
        const int64_t loaded = static_cast<int64_t>(rec->blocks) * rec->framesPerBlock;
        const int64_t first = std::max<int64_t>(0, vm->state().xStart);
        const int64_t last = std::min<int64_t>(loaded - 1, first + vm->state().displayWidth - 1);
        if (first == 0 && last >= loaded - 1) return std::nullopt;
        if (last < first) return std::nullopt;
        return std::make_pair(first, last);
    }

    void exportConfirmed() {
        // The record may have gone while the dialog was open.
        if (!m_form || !canExport()) return;
        // The worker reads a copy: a run started from elsewhere may replace
        // the shown record while the export goes on.
        const recording::HistoryRecord rec = *m_ctx.shownData().record();
        std::vector<uint8_t> configRecord = rec.configRecord;
        if (configRecord.size() != config::kConfigRecordSize) {
            const config::ConfigRecord packed = config::packConfigRecord(
                m_ctx.configuration(), m_ctx.loadContext().instance.variant);
            configRecord.assign(packed.begin(), packed.end());
        }
        int64_t first = 0, last = -1;
        if (m_form->shownPartOnly()) {
            if (const auto part = shownPart()) std::tie(first, last) = *part;
        }
        const std::string base = m_form->base();
        m_lastFolder = std::filesystem::path(base).parent_path().string();
        cmt::ExportOptions o = m_form->options();
        cmt::ExportResult r;
        analysisui::runWithProgress(
            m_ctx.mainWindow(), u("导出COMTRADE"), u("正在导出COMTRADE文件..."),
            [&](const analysis::ProgressFn& progress) {
                o.progress = progress;
                r = cmt::exportHistoryRecord(rec, configRecord, base, o, first, last);
                return r.ok;
            });
        if (r.cancelled) {
            m_ctx.postNotice("导出COMTRADE已取消");
            return;
        }
        if (!r.ok) {
            m_ctx.appendLog("\r\n  警告:COMTRADE文件未能导出! " + r.error);
            configui::Prompts::current().message(m_ctx.mainWindow(), r.error, kFailed);
            return;
        }
        std::string line = "\r\n导出COMTRADE文件:";
        for (const std::string& f : r.files) line += " " + f;
        m_ctx.appendLog(line);
        for (const std::string& w : r.warnings) m_ctx.appendLog("\r\n  " + w);
        m_ctx.postNotice("已导出COMTRADE文件: " + r.files.front());
    }

    configui::WindowContext& m_ctx;
    QPointer<TFormExportComtrade> m_form;
    std::string m_lastFolder;
};

}  // namespace

void registerComtradeWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg) {
    QPointer<ComtradeWindows> w = new ComtradeWindows(ctx);
    reg.add(
        "menuExportComtrade",
        [w] {
            if (w) w->menuExportComtradeClick();
        },
        [w] { return w && w->canExport(); });
    reg.add(
        "menuOpenRecordFile",
        [w] {
            if (w) w->menuOpenRecordFileClick();
        },
        [&ctx] { return !ctx.runActive(); });
}

}  // namespace movanta::recordingui
