/*
 * Builds three tool windows and registers the menu commands that open them. The device-data window
 * edits a byte list in grids, sends it through the card driver and shows the reply. The PID window
 * maps its edits onto the configuration's PID settings through a table of member pointers. The
 * port window writes and reads raw ports and looks up PCI card base addresses. Each dialog's
 * prepare loads from the configuration before showing, and its OK writes back and saves the
 * settings.
 */
#include "acquisition/ui/device_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "acquisition/card_driver.h"
#include "acquisition/program_state.h"
#include "base/numbers.h"
#include "base/settings_store.h"
#include "config/ui/command_registry.h"
#include "config/ui/widgets.h"
#include "config/ui/window_context.h"

namespace movanta::acquisitionui {

namespace {

using configui::qs;
using configui::text;

// Every caption in this file is a UTF-8 literal, so it must be converted with fromUtf8 rather than
// from Latin-1.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The object name is given separately from the caption, so lookups by name do not depend on the
// translated text.
QPushButton* button(QWidget* parent, const char* caption, const char* objectName) {
    auto* b = new QPushButton(u(caption), parent);
    b->setObjectName(QString::fromLatin1(objectName));
    return b;
}

// Column 0 holds the byte position and is made read-only by setRow. Columns 1–3 show the same byte
// as hex, decimal and character.
QTableWidget* byteGrid(QWidget* parent, const char* objectName) {
    auto* g = new QTableWidget(0, 4, parent);
    g->setObjectName(QString::fromLatin1(objectName));
    g->setHorizontalHeaderLabels({u("字节位置"), u("十六进制"), u("十进制"), u("字符")});
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// A cell that has no item reads as an empty string, so a sparse row never dereferences null.
QString cell(const QTableWidget* g, int row, int column) {
    const QTableWidgetItem* item = g->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

// ---------------------------------------------------------------- device data

TFormIOCtl::TFormIOCtl(configui::WindowContext& ctx, const acquisition::CardDriver& driver,
                       QWidget* parent)
    : TFormDialog(ctx, "IOCtl", parent), m_driver(driver) {
    setWindowTitle(u("设备专用数据(IOCtl接口)操作面板"));
    m_autoSend = new QCheckBox(u("启动时自动发送"), this);
    m_autoSend->setObjectName(QStringLiteral("CheckBoxAutoSend"));
    m_outSize = configui::namedEdit(this, "Edit_OutSize");
    m_count = configui::namedEdit(this, "Edit_Num_IOCtl");
    m_content = new QLabel(u("发送专用数据内容(按字节排列)"), this);
    m_content->setObjectName(QStringLiteral("LabelContent"));
    m_content->setToolTip(u("双击切换发送与返回的数据"));
    // The caption label takes double-clicks through eventFilter, which swaps the send grid and the
    // reply grid.
    m_content->installEventFilter(this);
    m_send = byteGrid(this, "Grid_IOCtlData");
    m_reply = byteGrid(this, "GridOutBuf");
    m_reply->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The reply grid stays hidden until a send succeeds or the caption is double-clicked.
    m_reply->hide();
    m_content->setBuddy(m_send);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    auto* send = button(this, "发送数据", "ButtonIOCtl");
    auto* ok = button(this, "退出", "ButtonOK");
    ok->setToolTip(u("记忆当前数据并退出"));

    // The number conversion aid.
    auto* aid = new QGroupBox(u("数制转换工具栏:"), this);
    aid->setObjectName(QStringLiteral("GroupBoxConvert"));
    m_kind = new QComboBox(aid);
    m_kind->setObjectName(QStringLiteral("ComboBoxKind"));
    m_kind->addItems({u("字节"), u("16位整数"), u("32位整数"), u("32位浮点数"), u("64位浮点数")});
    m_kind->setAccessibleName(u("数据类型"));
    m_value = configui::namedEdit(aid, "Edit_Data");
    auto* toBytes = button(aid, "->", "ButtonToBytes");
    auto* toValue = button(aid, "<-", "ButtonToValue");
    toBytes->setAccessibleName(u("数值转为字节"));
    toValue->setAccessibleName(u("字节转为数值"));
    auto* aidGrid = new QGridLayout(aid);
    auto* valueLabel = labelFor(m_value, u("原始数据:"), "LabelData");
    aidGrid->addWidget(m_kind, 0, 0);
    aidGrid->addWidget(valueLabel, 0, 1);
    aidGrid->addWidget(m_value, 0, 2, 1, 2);
    aidGrid->addWidget(toBytes, 0, 4);
    aidGrid->addWidget(toValue, 0, 5);
    // The eight byte edits sit in four pairs over two grid rows. Pair 0 has its label at row 1,
    // column 0 and its edits in columns 1–2. Pair 1 starts at row 1, column 3. Pairs 2 and 3
    // repeat this on row 2.
    for (int pair = 0; pair < 4; ++pair) {
        const std::string caption =
            "字节" + std::to_string(2 * pair) + "," + std::to_string(2 * pair + 1) + ":";
        auto* row = new QHBoxLayout;
        for (int k = 0; k < 2; ++k) {
            const int i = 2 * pair + k;
            const std::string name = "Edit_BYTE" + std::to_string(i);
            m_bytes[static_cast<std::size_t>(i)] = configui::namedEdit(aid, name.c_str());
            // Each edit holds one byte as at most two hex digits.
            m_bytes[static_cast<std::size_t>(i)]->setMaxLength(2);
            m_bytes[static_cast<std::size_t>(i)]->setAccessibleName(qs("字节" + std::to_string(i)));
            row->addWidget(m_bytes[static_cast<std::size_t>(i)]);
        }
        auto* label = new QLabel(qs(caption), aid);
        label->setBuddy(m_bytes[static_cast<std::size_t>(2 * pair)]);
        aidGrid->addWidget(label, 1 + pair / 2, (pair % 2) * 3);
        aidGrid->addLayout(row, 1 + pair / 2, (pair % 2) * 3 + 1, 1, 2);
    }

    auto* counts = new QGridLayout;
    counts->addWidget(labelFor(m_count, u("发送专用数据字节数:"), "LabelNum"), 0, 0);
    counts->addWidget(m_count, 0, 1);
    counts->addWidget(labelFor(m_outSize, u("希望返回专用数据字节数:"), "LabelOutSize"), 1, 0);
    counts->addWidget(m_outSize, 1, 1);
    counts->addWidget(m_autoSend, 0, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(send);
    buttons->addWidget(ok);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(counts);
    outer->addWidget(m_content);
    outer->addWidget(m_send, 1);
    outer->addWidget(m_reply, 1);
    outer->addWidget(aid);
    outer->addLayout(buttons);
    resize(560, 520);

    // The check box writes straight into the configuration. The change reaches the stored settings
    // only when something later calls saveSettings, such as OK.
    connect(m_autoSend, &QCheckBox::clicked, this,
            [this](bool on) { context().configuration().card.AutoSendIOCtl = on ? 1 : 0; });
    // The grid follows the count as it is typed; the field shows the count
    // taken when it is left.
    connect(m_count, &QLineEdit::textEdited, this, [this] { countEdited(); });
    // When the field is left, its text is replaced with the count deviceDataCount takes from it,
    // so the field shows exactly the number of grid rows.
    connect(m_count, &QLineEdit::editingFinished, this, [this] {
        m_count->setText(QString::number(acquisition::deviceDataCount(text(m_count))));
    });
    // cellChanged also fires for items that are set from code. cellEdited ignores those through
    // m_filling.
    connect(m_send, &QTableWidget::cellChanged, this, [this](int r, int c) { cellEdited(r, c); });
    connect(send, &QPushButton::clicked, this, [this] { ButtonIOCtlClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(toBytes, &QPushButton::clicked, this, [this] { convert(true); });
    connect(toValue, &QPushButton::clicked, this, [this] { convert(false); });
}

// The grid gets Num_IOCtl rows, clamped to 0 … kMaxDeviceDataBytes. Stored bytes beyond that are
// dropped and missing ones read as zero. For example, a count of 6 with 4 stored bytes gives two
// zero rows.
void TFormIOCtl::prepare() {
    const config::CardSettings& c = context().configuration().card;
    m_autoSend->setChecked(c.AutoSendIOCtl != 0);
    m_outSize->setText(QString::number(c.IOCtl_OutSize));
    m_count->setText(QString::number(c.Num_IOCtl));
    std::vector<uint8_t> bytes = c.IOCtlData;
    bytes.resize(
        static_cast<std::size_t>(std::clamp(c.Num_IOCtl, 0, acquisition::kMaxDeviceDataBytes)), 0);
    fillGrid(m_send, bytes);
    showReply(false);
    m_status->setText(u("还未送设备数据到AD驱动程序!"));
}

QString TFormIOCtl::statusText() const {
    return m_status->text();
}

bool TFormIOCtl::showingReply() const {
    return !m_reply->isHidden();
}

// Replaces all four items of the row with texts from byteRow, so the hex, decimal and character
// columns always describe the same byte.
void TFormIOCtl::setRow(QTableWidget* grid, int row, uint8_t b) {
    const acquisition::ByteRow r = acquisition::byteRow(row, b);
    const std::string texts[] = {r.label, r.hex, r.dec, r.character};
    for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(qs(texts[c]));
        if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(row, c, item);
    }
}

void TFormIOCtl::fillGrid(QTableWidget* grid, const std::vector<uint8_t>& bytes) {
    // Setting items raises cellChanged. The flag makes cellEdited ignore these signals instead of
    // parsing and rewriting each row again.
    m_filling = true;
    grid->setRowCount(static_cast<int>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) setRow(grid, static_cast<int>(i), bytes[i]);
    m_filling = false;
}

// Parses only the edited column, using the parser that matches its kind. It then rewrites the
// whole row under the flag, so the other columns follow the edit without looping back here.
void TFormIOCtl::cellEdited(int row, int column) {
    if (m_filling || column == 0) return;
    const std::string typed = cell(m_send, row, column).toStdString();
    const uint8_t b = column == 1   ? acquisition::byteFromHexCell(typed)
                      : column == 2 ? acquisition::byteFromDecCell(typed)
                                    : acquisition::byteFromCharCell(typed);
    m_filling = true;
    setRow(m_send, row, b);
    m_filling = false;
}

void TFormIOCtl::countEdited() {
    const int32_t n = acquisition::deviceDataCount(text(m_count));
    // Reading the current rows first keeps the bytes already typed. Resizing then trims the list
    // or pads it with zeros to the new count.
    std::vector<uint8_t> bytes = collect();
    bytes.resize(static_cast<std::size_t>(n), 0);
    fillGrid(m_send, bytes);
    // A changed count makes the shown reply stale, so the view returns to the send grid.
    if (showingReply()) showReply(false);
}

// Also takes the reply size into the configuration and writes the normalised number back into its
// field. Each row's byte comes from its hex and decimal cells through collectedByte; the character
// cell is not read. Refilling the grid makes all columns agree with the collected bytes.
std::vector<uint8_t> TFormIOCtl::collect() {
    config::CardSettings& c = context().configuration().card;
    c.IOCtl_OutSize = acquisition::deviceDataCount(text(m_outSize));
    m_outSize->setText(QString::number(c.IOCtl_OutSize));
    std::vector<uint8_t> bytes;
    for (int r = 0; r < m_send->rowCount(); ++r)
        bytes.push_back(acquisition::collectedByte(cell(m_send, r, 1).toStdString(),
                                                   cell(m_send, r, 2).toStdString()));
    fillGrid(m_send, bytes);
    return bytes;
}

void TFormIOCtl::ButtonIOCtlClick() {
    const std::vector<uint8_t> bytes = collect();
    const config::CardSettings& c = context().configuration().card;
    // The simulation flag is passed through, so sendDeviceData can produce its outcome without the
    // card when SimulateAD is 1.
    const acquisition::DeviceDataOutcome out =
        acquisition::sendDeviceData(m_driver, c.SimulateAD == 1, bytes, c.IOCtl_OutSize);
    // The warning comes first and the outcome replaces it; the warning stays
    // as the status line's hint.
    m_status->setToolTip(qs(out.warning));
    m_status->setText(qs(out.status));
    if (out.ok) {
        // The reply grid is refilled and shown only for a successful send. A failure leaves the
        // previous reply in place.
        fillGrid(m_reply, out.reply);
        showReply(true);
    }
}

void TFormIOCtl::ButtonOKClick() {
    const std::vector<uint8_t> bytes = collect();
    config::CardSettings& c = context().configuration().card;
    c.IOCtlData = bytes;
    // The count is set from the collected bytes, so Num_IOCtl and IOCtlData always agree when they
    // are saved.
    c.Num_IOCtl = static_cast<int32_t>(bytes.size());
    context().saveSettings();
    accept();
}

// Swaps which grid is visible and moves the caption text and the buddy with it, so the label's
// shortcut always points at the shown grid.
void TFormIOCtl::showReply(bool reply) {
    m_send->setVisible(!reply);
    m_reply->setVisible(reply);
    m_content->setText(reply ? u("返回专用数据内容(按字节排列)")
                             : u("发送专用数据内容(按字节排列)"));
    m_content->setBuddy(reply ? m_reply : m_send);
}

bool TFormIOCtl::eventFilter(QObject* watched, QEvent* event) {
    // The double-click is consumed here. Every other event, and any event for another object, goes
    // to the base dialog's filter.
    if (watched == m_content && event->type() == QEvent::MouseButtonDblClick) {
        showReply(!showingReply());
        return true;
    }
    return TFormDialog::eventFilter(watched, event);
}

void TFormIOCtl::convert(bool toBytes) {
    // The combo index is cast to NumberKind, so the five items must follow that enumeration's
    // order. The clamp keeps the no-selection index −1 at kind 0.
    const auto kind =
        static_cast<acquisition::NumberKind>(std::clamp(m_kind->currentIndex(), 0, 4));
    if (toBytes) {
        const auto bytes = acquisition::numberToBytes(kind, text(m_value));
        if (!bytes) {
            m_status->setText(u("提示：原始数据不是这种类型的数!"));
            return;
        }
        // A successful conversion always fills all eight byte edits.
        for (std::size_t i = 0; i < 8; ++i) m_bytes[i]->setText(qs((*bytes)[i]));
    } else {
        std::array<std::string, 8> bytes;
        // All eight edits are passed in whatever the kind, and bytesToNumber decides which ones it
        // uses.
        for (std::size_t i = 0; i < 8; ++i) bytes[i] = text(m_bytes[i]);
        const auto value = acquisition::bytesToNumber(kind, bytes);
        if (!value) {
            m_status->setText(u("提示：字节内容不是十六进制数!"));
            return;
        }
        m_value->setText(qs(*value));
    }
}

// ---------------------------------------------------------------- PID

TFormPID::TFormPID(configui::WindowContext& ctx, acquisition::ProgramState& state, QWidget* parent)
    : TFormDialog(ctx, "PID", parent), m_state(state) {
    setWindowTitle(u("PID参数设置窗口"));
    auto* grid = new QGridLayout;
    int row = 0;
    // Each call places one labelled edit on the next grid row. The optional hint goes in column 2.
    auto field = [&](const char* name, const char* caption, const char* hint = nullptr) {
        QLineEdit* e = configui::namedEdit(this, name);
        // The label name drops the four-letter prefix of the edit name. For example, "EditPIDMode"
        // gives "LabelPIDMode".
        const std::string label = std::string("Label") + (name + 4);
        grid->addWidget(labelFor(e, u(caption), label.c_str()), row, 0);
        grid->addWidget(e, row, 1);
        if (hint) grid->addWidget(new QLabel(u(hint), this), row, 2);
        ++row;
        return e;
    };
    m_mode = field("EditPIDMode", "PID控制方式(0/1)", "1=增量式");
    m_ioBase = field("EditIOBaseDA", "DA板基地址(Hex)");
    m_daBit = field("EditDABit", "DA芯片的位数");
    m_daNum = field("EditDANumChn", "DA通道数");
    m_adChn = field("EditADiChn", "被控量在AD通道");
    m_daChn = field("EditDAiChn", "控制量是DA通道");
    m_sv = field("EditSV", "被控量定值SV (V)");
    m_m = field("EditM", "控制量初值M (V)");
    m_kp = field("EditKp", "PID比例系数Kp");
    m_t = field("EditT", "采样间隔T (ms)");
    // T is read-only because prepare derives it from the channel frequency. It is therefore left
    // out of textFields and never written back.
    m_t->setReadOnly(true);
    m_ti = field("EditTi", "积分时间常数Ti (ms)");
    m_td = field("EditTd", "微分时间常数Td (ms)");
    m_daEnable = new QCheckBox(u("DA真正输出"), this);
    m_daEnable->setObjectName(QStringLiteral("CheckBoxDAEnable"));
    m_pid = new QCheckBox(u("PID控制器使能"), this);
    m_pid->setObjectName(QStringLiteral("CheckBoxPID"));
    grid->addWidget(m_daEnable, row, 0);
    grid->addWidget(m_pid, row, 1);
    auto* ok = button(this, "确认", "ButtonOK");
    ok->setDefault(true);
    auto* cancel = button(this, "取消", "ButtonCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);
    guardOk(ok, true, true);
    connect(ok, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormPID::prepare() {
    const config::Configuration& cfg = context().configuration();
    // The control flag comes from the program state, not from cfg.pid. ButtonOKClick writes it
    // back to the same place.
    const acquisition::PidFields f = acquisition::pidFields(cfg.pid, m_state.pidControl());
    // The same edit-to-member table drives both filling here and reading in fields(), so the two
    // directions cannot drift apart.
    for (const auto& [edit, field] : textFields()) edit->setText(qs(f.*field));
    // The sampling period shown depends on the card settings, the analog channel count, the load
    // capacity and the number of DA channels.
    const float rate = config::channelFrequency(cfg.card, cfg.channels.Analog_Num,
                                                context().loadContext().capacity, cfg.pid.DANumChn);
    m_t->setText(qs(acquisition::pidPeriodText(rate)));
    m_daEnable->setChecked(f.DAEnable);
    m_pid->setChecked(f.control);
}

std::vector<std::pair<QLineEdit*, std::string acquisition::PidFields::*>> TFormPID::textFields()
    const {
    using F = acquisition::PidFields;
    return {{m_mode, &F::PIDMode}, {m_ioBase, &F::IOBaseDA},
            {m_daBit, &F::DABit},  {m_daNum, &F::DANumChn},
            {m_adChn, &F::ADiChn}, {m_daChn, &F::DAiChn},
            {m_sv, &F::SV},        {m_m, &F::M},
            {m_kp, &F::Kp},        {m_ti, &F::Ti},
            {m_td, &F::Td}};
}

// The texts are returned unparsed. Converting them into settings is left to applyPidFields.
acquisition::PidFields TFormPID::fields() const {
    acquisition::PidFields f;
    for (const auto& [edit, field] : textFields()) f.*field = text(edit);
    f.DAEnable = m_daEnable->isChecked();
    f.control = m_pid->isChecked();
    return f;
}

void TFormPID::ButtonOKClick() {
    // Nothing is stored unless okAllowed agrees.
    if (!okAllowed()) return;
    config::Configuration& cfg = context().configuration();
    const acquisition::PidFields f = fields();
    // applyPidFields gets the current PID settings as its base, so values it does not take from
    // the fields keep their stored state.
    cfg.pid = acquisition::applyPidFields(f, cfg.pid);
    m_state.setPidControl(f.control);
    context().saveSettings();
    accept();
}

// ---------------------------------------------------------------- port tool

namespace {
// This status replaces the ready message when the driver offers no port functions.
constexpr const char* kPortLibraryMissing = "提示：端口操作需要AD驱动程序或端口库IOTools.so";
constexpr const char* kPciGroup = "PCI卡基地址";
}  // namespace

TFormIOPanel::TFormIOPanel(configui::WindowContext& ctx, const acquisition::CardDriver& driver,
                           const std::vector<std::filesystem::path>& libraryFolders,
                           QWidget* parent)
    : TFormDialog(ctx, "IOPanel", parent), m_ports(driver.entries()) {
    setWindowTitle(u("端口读写操作工具面板"));
    setModal(false);
    m_ioBase = configui::namedEdit(this, "EditIOBase");
    m_write = configui::namedEdit(this, "EditWriteHex");
    m_read = configui::namedEdit(this, "EditReadHex", true);
    auto* ports = new QGridLayout;
    ports->addWidget(labelFor(m_ioBase, u("待操作口地址(Hex):"), "LabelIOBase"), 0, 0);
    ports->addWidget(m_ioBase, 0, 1);
    ports->addWidget(labelFor(m_write, u("写入端口的内容(Hex)"), "LabelWriteHex"), 1, 0);
    ports->addWidget(m_write, 1, 1);
    ports->addWidget(labelFor(m_read, u("从端口读的结果(Hex)"), "LabelReadHex"), 2, 0);
    ports->addWidget(m_read, 2, 1);
    // There are six operations, three per grid row: the writes take row 3 and the reads row 4. The
    // width in bytes is copied into each lambda.
    const struct {
        const char* caption;
        const char* name;
        int bytes;
        bool write;
    } ops[] = {{"写字节(outportb)", "ButtonOutportb", 1, true},
               {"写单字(outport)", "ButtonOutport", 2, true},
               {"写双字(outportdw)", "ButtonOutportdw", 4, true},
               {"读字节(inportb)", "ButtonInportb", 1, false},
               {"读单字(inport)", "ButtonInport", 2, false},
               {"读双字(inportdw)", "ButtonInportdw", 4, false}};
    int i = 0;
    for (const auto& op : ops) {
        QPushButton* b = button(this, op.caption, op.name);
        m_portButtons.push_back(b);
        ports->addWidget(b, 3 + i / 3, i % 3);
        const int bytes = op.bytes;
        if (op.write)
            connect(b, &QPushButton::clicked, this, [this, bytes] { portWrite(bytes); });
        else
            connect(b, &QPushButton::clicked, this, [this, bytes] { portRead(bytes); });
        ++i;
    }

    m_pci = new QGroupBox(u(kPciGroup), this);
    m_pci->setObjectName(QStringLiteral("GroupBoxPCI"));
    m_cardNo = new QComboBox(m_pci);
    m_cardNo->setObjectName(QStringLiteral("ComboBoxCardNo"));
    m_cardNo->setEditable(true);
    m_cardBase = configui::namedEdit(m_pci, "EditCardIOBase", true);
    m_readBase = button(m_pci, "读基地址", "ButtonReadBase");
    auto* pci = new QGridLayout(m_pci);
    pci->addWidget(labelFor(m_cardNo, u("要读取的卡的卡号："), "LabelCardNo"), 0, 0);
    pci->addWidget(m_cardNo, 0, 1);
    pci->addWidget(labelFor(m_cardBase, u("对应板的基地址(Hex)"), "LabelCardIOBase"), 1, 0);
    pci->addWidget(m_cardBase, 1, 1);
    pci->addWidget(m_readBase, 0, 2, 2, 1);

    m_topmost = new QCheckBox(u("顶层窗口"), this);
    m_topmost->setObjectName(QStringLiteral("CheckBoxTopmost"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LabelStatus"));
    m_status->setWordWrap(true);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(ports);
    outer->addWidget(m_pci);
    outer->addWidget(m_topmost);
    outer->addWidget(m_status);

    // The last address, write value, topmost choice and card number are restored from the IOPanel
    // key. The address defaults to 0x100.
    const base::SettingsKey key = ctx.store().key("IOPanel");
    m_ioBase->setText(qs(base::formatHex(static_cast<uint32_t>(key.readInt("IOBase", 0x100)), 1)));
    m_write->setText(qs(base::formatHex(static_cast<uint32_t>(key.readInt("WriteHex", 0)), 1)));
    m_topmost->setChecked(key.readInt("Topmost", 0) != 0);
    // The stay-on-top flag is set before the window is first shown, so no re-show is needed here.
    if (m_topmost->isChecked()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_cardNo->setEditText(qs(base::formatHex(static_cast<uint32_t>(key.readInt("CardNo", 0)), 1)));

    const bool offered = m_ports.offered();
    // The port buttons work only when the driver's entries offer port operations.
    for (QPushButton* b : m_portButtons) b->setEnabled(offered);
    m_status->setText(u(offered ? "提示：已准备好端口I/O操作" : kPortLibraryMissing));
    // The locator is loaded from the library folders, and refreshLocator then fills the card list
    // and enables or disables the PCI group.
    m_locator.load(libraryFolders);
    refreshLocator();

    connect(m_readBase, &QPushButton::clicked, this, [this] { ButtonReadBaseClick(); });
    connect(m_topmost, &QCheckBox::toggled, this, [this](bool on) {
        // Changing window flags hides a visible window in Qt, so the window is shown again if it
        // was visible before.
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (shown) show();
        storeSettings();
    });
}

void TFormIOPanel::refreshLocator() {
    // Clearing the combo also clears its edit text, so the typed card number is saved first and
    // put back afterwards.
    const QString typed = m_cardNo->currentText();
    m_cardNo->clear();
    for (uint16_t card : m_locator.cards()) m_cardNo->addItem(qs(base::formatHex(card, 4)));
    m_cardNo->setEditText(typed);
    const bool usable = m_locator.usable();
    m_pci->setEnabled(usable);
    m_readBase->setEnabled(usable);
    // When the locator is unusable, the group is disabled and its title gets an extra marker, so
    // the reason stays visible.
    m_pci->setTitle(usable ? u(kPciGroup) : u(kPciGroup) + u("(不可用)"));
}

QString TFormIOPanel::statusText() const {
    return m_status->text();
}

std::optional<uint32_t> TFormIOPanel::address() {
    const auto a = acquisition::parsePortHex(text(m_ioBase));
    // Addresses above 0xFFFF are refused along with text that is not hex. The port is then not
    // touched, and the caller sees nullopt.
    if (!a || *a > 0xFFFF) {
        m_status->setText(u("提示：端口地址不是有效的十六进制数,未操作端口!"));
        return std::nullopt;
    }
    return a;
}

void TFormIOPanel::portWrite(int bytes) {
    // The address is checked before the value, so a bad address is the one reported when both are
    // bad.
    const auto port = address();
    if (!port) return;
    const auto value = acquisition::parsePortHex(text(m_write));
    if (!value) {
        m_status->setText(u("提示：写入内容不是有效的十六进制数,未操作端口!"));
        return;
    }
    if (!m_ports.write(*port, bytes, *value)) {
        m_status->setText(u("提示：无权操作此端口!"));
        return;
    }
    m_status->setText(qs("提示：已写入端口" + base::formatHex(*port, 4)));
    // The settings are stored only after a successful write.
    storeSettings();
}

void TFormIOPanel::portRead(int bytes) {
    const auto port = address();
    if (!port) return;
    const auto value = m_ports.read(*port, bytes);
    if (!value) {
        // A failed read clears the result field, so it never shows the value from an earlier read.
        m_read->clear();
        m_status->setText(u("提示：无权操作此端口!"));
        return;
    }
    m_read->setText(qs(acquisition::portValueText(*value, bytes)));
    m_status->setText(qs("提示：已读端口" + base::formatHex(*port, 4)));
    storeSettings();
}

void TFormIOPanel::ButtonReadBaseClick() {
    // A card number that is not hex reads as 0. Only the low 16 bits are used, so 0x12345 looks up
    // card 0x2345.
    const uint32_t card = base::parseHex(m_cardNo->currentText().toStdString()).value_or(0);
    const auto base = m_locator.ioBase(static_cast<uint16_t>(card & 0xFFFF));
    if (!base) {
        m_cardBase->clear();
        m_status->setText(u("提示：取当前PCI卡的基地址失败"));
        return;
    }
    m_cardBase->setText(qs(base::formatHex(*base, 4)));
    m_status->setText(u("提示：取得当前PCI卡的基地址成功"));
    storeSettings();
}

// Only values that parse are written. Text that does not parse leaves the previously stored value
// as it was.
void TFormIOPanel::storeSettings() {
    base::SettingsKey key = context().store().key("IOPanel");
    key.writeInt("Topmost", m_topmost->isChecked() ? 1 : 0);
    if (const auto a = acquisition::parsePortHex(text(m_ioBase)))
        key.writeInt("IOBase", static_cast<int32_t>(*a));
    if (const auto v = acquisition::parsePortHex(text(m_write)))
        key.writeInt("WriteHex", static_cast<int32_t>(*v));
    if (const auto c = base::parseHex(m_cardNo->currentText().toStdString()))
        key.writeInt("CardNo", static_cast<int32_t>(*c));
}

void TFormIOPanel::hideEvent(QHideEvent* e) {
    // Hiding the panel, by any means, stores its settings.
    storeSettings();
    TFormDialog::hideEvent(e);
}

// ---------------------------------------------------------------- registration

void registerDeviceWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg,
                           const acquisition::CardDriver& driver, acquisition::ProgramState& state,
                           std::vector<std::filesystem::path> libraryFolders) {
    QWidget* main = ctx.mainWindow();
    // The device-data and PID dialogs are built once, up front, and reused on each open. The
    // QPointer makes a command do nothing if its dialog has been destroyed. ctx and driver are
    // captured by reference, so both must outlive the registered commands.
    auto ioctl = QPointer<TFormIOCtl>(new TFormIOCtl(ctx, driver, main));
    reg.add("menuIOCtl", [&ctx, &driver, ioctl] {
        if (!ioctl) return;
        // The driver is made ready to take data first.
        const config::CardSettings& c = ctx.configuration().card;
        // The driver is initialised from the card settings only when no run is active and the
        // driver is bound.
        if (!ctx.runActive() && driver.bound())
            driver.entries().Initial(c.IOBase, c.IRQNum, c.PhysAddr, 0);
        ioctl->prepare();
        ioctl->setWindowModality(Qt::ApplicationModal);
        ioctl->show();
        ioctl->raise();
    });
    auto pid = QPointer<TFormPID>(new TFormPID(ctx, state, main));
    reg.add(
        "menuPIDConfig",
        [pid] {
            if (!pid) return;
            pid->prepare();
            pid->setWindowModality(Qt::ApplicationModal);
            pid->show();
            pid->raise();
        },
        [&ctx, &state] { return !ctx.runActive() && state.instance().pidOption; });
    // The port panel is created on first use. The mutable lambda keeps its own QPointer and its
    // copy of the library folders, so later calls reuse the same panel.
    QPointer<TFormIOPanel> panel;
    reg.add("menuIOPanel", [&ctx, &driver, libraryFolders, panel]() mutable {
        if (!panel) panel = new TFormIOPanel(ctx, driver, libraryFolders, ctx.mainWindow());
        panel->show();
        panel->raise();
        panel->activateWindow();
    });
    reg.add("menuCardSetting", [&driver] {
        // The card's own settings dialog is called only when the driver is bound and provides that
        // entry.
        if (driver.bound() && driver.entries().CardSpecSetting) driver.entries().CardSpecSetting();
    });
    reg.add("menuADPropString", [&ctx, &driver] {
        // The property text and its caption both come from propertyMessage and are shown in a
        // message box.
        const acquisition::PropertyMessage m =
            acquisition::propertyMessage(driver, ctx.configuration().cardName);
        configui::Prompts::current().message(ctx.mainWindow(), m.text, m.caption);
    });
}

}  // namespace movanta::acquisitionui
