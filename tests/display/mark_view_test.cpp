// The marks on the waveform view: moved with the mouse, read through their
// labels, typed through their popup menus and prompts, and drawn over the
// picture at their columns without drawing the waveforms again.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <optional>
#include <vector>

#include "../config/ui/dialog_input.h"
#include "../config/ui/window_test_support.h"
#include "display/mark_menus.h"
#include "display/ui/form_anal_speed_conf.h"
#include "display/ui/waveform_view.h"

using namespace movanta;
using namespace movanta::display;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString u(const std::string& s) { return QString::fromStdString(s); }

// A picture 805 × 403: plot width w = 800 at S = 4.
constexpr int kWidth = 805, kHeight = 403;
constexpr double kRate = 10000.0;
constexpr int kFrames = 20000;
constexpr double kPi = 3.14159265358979323846;

/// Two analog channels of a 50 Hz sine at 10 kHz with an amplitude of
/// 0.25 V (5 % of the span), Chn1 leading Chn0 by `leadFrames` frames, in a
/// record shown in a view of its own.
struct Scene {
    TestWindowContext ctx;
    std::vector<uint16_t> words;
    WaveformView view;
    std::vector<std::string> notices;

    explicit Scene(int leadFrames = 50, SourceKind source = SourceKind::Record) {
        config::Configuration& c = ctx.cfg;
        c.card.VZero = 2048.0f;
        c.card.VMax = 4095.0f;
        c.channels.setDefaults(2048.0f);
        c.channels.Analog_Num = 2;
        c.channels.SW_Num = 0;
        c.channels.applyOneChannelPerLine();
        words.resize(2 * kFrames);
        for (int f = 0; f < kFrames; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                const double t = f + ch * leadFrames;
                words[2 * f + ch] = static_cast<uint16_t>(
                    std::lround(2048.0 + 0.05 * 2047.0 * std::sin(2 * kPi * 50.0 * t / kRate)));
            }
        view.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
        view.resize(kWidth, kHeight);
        view.setConfiguration(&c);
        MarkHooks hooks;
        hooks.context = &ctx;
        hooks.notice = [this](const std::string& n) { notices.push_back(n); };
        view.setMarkHooks(hooks);
        view.setMarks(markStateFromSettings(c.marks, c.view));
        ViewBuffer b;
        b.words = words;
        b.stride = 2;
        b.frames = kFrames;
        b.samplesPerBlock = 500;
        b.blocks = kFrames / 500;
        b.sampleRate = kRate;
        b.source = source;
        view.setBuffer(b);
        ViewModel& vm = view.viewModel();
        vm.setScopeMode(ScopeMode::Group4);  // both channels
        vm.setFreeWidth(1000);
        vm.setXPosition(5000);
        view.refresh();
    }
    ViewState& vs() { return view.viewState(); }
    QString label(int mark) { return view.markLabel(mark)->text(); }
    QAction* item(const char* name) { return view.findChild<QAction*>(QString::fromLatin1(name)); }
    /// The first mouse column that means screen position u.
    int columnOf(int position) const {
        const OverlayGeometry g = view.overlayGeometry();
        int x = 0;
        while (x < g.imageWidth && markPositionAt(x, g, 1000) < position) ++x;
        return x;
    }
    /// The value shown for `channel` in mark `mark`'s label.
    QString value(int mark, const char* channel) {
        for (const QString& line : label(mark).split(QLatin1Char('\n')))
            if (line.startsWith(u(channel) + u(": "))) return line.mid(static_cast<int>(strlen(channel)) + 2);
        return {};
    }
    double angle(int mark, const char* channel) {
        static const QRegularExpression re(u("^∠([0-9.]+)°$"));
        const auto m = re.match(value(mark, channel));
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    }
};

QColor colourOf(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

/// Rows of column x in colour c.
int rowsIn(const QImage& img, int x, const QColor& c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += img.pixelColor(x, y) == c;
    return n;
}

}  // namespace

class MarkViewTest : public QObject {
    Q_OBJECT
private slots:
    void mouseMovesTheNearerMarkAndTheLabelsReadTheSine();
    void movingAMarkDrawsNoWaveform();
    void labelClickStepsTheMarkAndItsRow();
    void popupItemsChooseTypesAndPromptsSetParameters();
    void speedDialogTakesItsFieldsOnClose();
    void markLinesAreAtTheirColumns_data();
    void markLinesAreAtTheirColumns();
    void switchesShowHideAndRestyleTheLabels();
    void aLiveRunWritesTheTextsOnThePicture();
    void theNoticeFollowsTheMarks();
};

void MarkViewTest::mouseMovesTheNearerMarkAndTheLabelsReadTheSine() {
    Scene s;
    QCOMPARE(s.vs().mark1, 5);
    QCOMPARE(s.vs().mark2, 1000);  // pulled back onto the screen
    QVERIFY(s.view.markLabel(1)->isVisible() || !s.view.isVisible());
    QVERIFY(s.label(1).startsWith(u("瞬时值:")));

    // Press nearer Mark1 (position 400 against 5 and 1000), drag to 300.
    QTest::mousePress(&s.view, Qt::LeftButton, {}, QPoint(s.columnOf(400), 50));
    QCOMPARE(s.vs().mark1, 400);
    QTest::mouseMove(&s.view, QPoint(s.columnOf(300), 60));
    QTest::mouseRelease(&s.view, Qt::LeftButton, {}, QPoint(s.columnOf(300), 60));
    QCOMPARE(s.vs().mark1, 300);
    QCOMPARE(s.vs().mark2, 1000);
    QCOMPARE(s.view.marks().row(1), 60);
    // A move without the button pressed moves nothing.
    QTest::mouseMove(&s.view, QPoint(s.columnOf(200), 60));
    QCOMPARE(s.vs().mark1, 300);
    // Nearer Mark2 now: 800 is 200 from it and 500 from Mark1.
    QTest::mouseClick(&s.view, Qt::LeftButton, {}, QPoint(s.columnOf(800), 80));
    QCOMPARE(s.vs().mark2, 800);
    QCOMPARE(s.vs().mark1, 300);

    s.item("menuMarkEffective1")->trigger();
    QVERIFY(s.label(1).startsWith(u("有效值:")));
    QCOMPARE(s.value(1, "Chn0"), u("0.1768V"));
    QCOMPARE(s.value(1, "Chn1"), u("0.1768V"));
    s.item("menuMark1PerFrq1")->trigger();
    QVERIFY(s.label(1).startsWith(u("一周波频率:")));
    QCOMPARE(s.value(1, "Chn0"), u("50.00 Hz"));
    // Chn1 leads by 50 frames of 200: a quarter cycle.
    s.item("menuMarkPhase1")->trigger();
    s.item("menuMarkPhase2")->trigger();
    for (const int mark : {1, 2}) {
        const double a0 = s.angle(mark, "Chn0"), a1 = s.angle(mark, "Chn1");
        QVERIFY2(a0 >= 0 && a1 >= 0, qPrintable(s.label(mark)));
        QVERIFY2(std::abs(std::fmod(a1 - a0 + 360.0, 360.0) - 90.0) < 0.011, qPrintable(s.label(mark)));
    }
    // Mark2 kept its type through all of it... until it was set.
    QVERIFY(s.label(2).startsWith(u("相位角度:")));
}

void MarkViewTest::movingAMarkDrawsNoWaveform() {
    Scene s;
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    s.item("menuMarkEffective1")->trigger();
    s.item("menuMarkRangeAvg2")->trigger();  // measured between the marks
    const int64_t pictures = s.view.pictureCount();
    QTest::mousePress(&s.view, Qt::LeftButton, {}, QPoint(100, 50));
    for (int x = 100; x < 700; x += 37) QTest::mouseMove(&s.view, QPoint(x, 50 + x / 10));
    QTest::mouseRelease(&s.view, Qt::LeftButton, {}, QPoint(700, 120));
    // The labels after the drag read as the marks measured afresh.
    const QString dragged1 = s.label(1), dragged2 = s.label(2);
    s.view.updateOverlay();
    QCOMPARE(s.label(1), dragged1);
    QCOMPARE(s.label(2), dragged2);
    s.view.markLabel(2)->setFocus();
    QTest::mouseClick(s.view.markLabel(1), Qt::LeftButton);
    s.item("menuMarkAvg1")->trigger();
    QVERIFY(s.view.runMarkCommand("menuViewV"));
    QApplication::processEvents();
    QCOMPARE(s.view.pictureCount(), pictures);
    // The screen shows the picture with the marks over it.
    const QImage shown = s.view.grab().toImage();
    const int x1 = s.view.overlay().lines[0].x;
    QCOMPARE(shown.pixelColor(x1, 3), colourOf(s.ctx.cfg.channels.colors.rows[0][3]));
    QVERIFY(s.view.picture().pixelColor(x1, 3) != shown.pixelColor(x1, 3));
}

void MarkViewTest::labelClickStepsTheMarkAndItsRow() {
    Scene s;
    s.view.show();
    QTest::mouseClick(&s.view, Qt::LeftButton, {}, QPoint(s.columnOf(300), 100));
    QCOMPARE(s.vs().mark1, 300);
    QCOMPARE(s.view.marks().row(1), 100);
    QLabel* label = s.view.markLabel(1);
    QVERIFY(label->isVisible());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(s.vs().mark1, 299);
    QCOMPARE(s.view.marks().row(1), 99);
    // At the left edge the mark stays on frame 1.
    s.vs().mark1 = 1;
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(s.vs().mark1, 1);
    // The label sits 8 pixels right of its line.
    QCOMPARE(label->x(), s.view.overlay().lines[0].x + 8);
}

void MarkViewTest::popupItemsChooseTypesAndPromptsSetParameters() {
    Scene s;
    ScriptedPrompts prompts;
    // Every type item of each popup, named and captioned by the mark rules.
    for (const int mark : {1, 2}) {
        QMenu* menu = s.view.markMenu(mark);
        QCOMPARE(menu->objectName(), QStringLiteral("PopupMenuMark%1").arg(mark));
        for (const MarkTypeItem& it : markTypeItems(s.view.marks(), mark)) {
            QAction* a = menu->findChild<QAction*>(u(it.objectName));
            QVERIFY2(a, it.objectName.c_str());
            QCOMPARE(a->text(), u(it.caption));
            QCOMPARE(a->isVisible(), it.visible);
            QCOMPARE(a->isChecked(), it.type == 0);
        }
    }
    QCOMPARE(s.item("menuMarkHarmonicsN1")->text(), u("n次谐波量(n=2)"));

    // The harmonic order through its input box; a text that is not a number keeps it.
    prompts.texts = {std::string("3"), std::string("x")};
    s.item("menuMarkHarmonicsN1")->trigger();
    QCOMPARE(prompts.titles.back(), std::string("瞬时显示n次谐波量"));
    QCOMPARE(s.item("menuMarkHarmonicsN1")->text(), u("n次谐波量(n=3)"));
    QVERIFY(s.item("menuMarkHarmonicsN1")->isChecked());
    QVERIFY(!s.item("menuMarkInst1")->isChecked());
    QVERIFY(s.label(1).startsWith(u("3次谐波量:")));
    // A sine has no third harmonic, but for the rounding of its codes.
    QVERIFY2(s.value(1, "Chn0").endsWith(u("V")) && std::abs(s.value(1, "Chn0").chopped(1).toDouble()) <= 0.0001,
             qPrintable(s.label(1)));
    s.item("menuMarkHarmonicsN1")->trigger();
    QCOMPARE(s.view.marks().harmonic(1), 3);
    // A cancelled box sets the type and keeps the order.
    prompts.texts = {std::nullopt, std::string("1")};
    s.item("menuMarkHarmonicsN1")->trigger();
    QCOMPARE(s.view.marks().harmonic(1), 3);
    s.item("menuMarkHarmonicsN2")->trigger();
    QCOMPARE(s.item("menuMarkHarmonicsN2")->text(), u("n次谐波量(n=1)"));
    QCOMPARE(s.value(2, "Chn0"), u("0.1768V"));  // the first harmonic of a sine is its RMS

    // Type 14 asks the algorithm picker; without algorithms it is 0 and reads unknown.
    int proposed = -1;
    MarkHooks hooks = s.view.markHooks();
    hooks.chooseAlgorithm = [&proposed](int p) -> std::optional<int> {
        proposed = p;
        return 7;
    };
    s.view.setMarkHooks(hooks);
    s.item("menuMarkAlgorithmValue1")->trigger();
    QCOMPARE(proposed, 0);
    QCOMPARE(s.item("menuMarkAlgorithmValue1")->text(), u("算法m计算值(m=0)"));
    QVERIFY(s.label(1).startsWith(u("0 号算法计算值:")));
    QVERIFY(s.label(1).endsWith(u("\n未知")));
    s.item("menuMarkAlgorithmList1")->trigger();
    QVERIFY(s.label(1).endsWith(u("\n未知")));
    // The verdicts, once the window provides them.
    s.ctx.cfg.triggers.Algorithm_Num = 2;
    s.view.setAlgorithmVerdicts([](int32_t m, int64_t) { return AlgorithmVerdict{"r", m == 1}; });
    s.item("menuMarkAlgorithmList1")->trigger();
    QVERIFY2(s.label(1).endsWith(u("触发算法列表：\n 1号: ") +
                                 u(config::algorithmType(s.ctx.cfg.triggers.algorithms[1].Type).name)),
             qPrintable(s.label(1)));

    // The popup opens on the label's right button; the background popup's
    // items open it too.
    s.view.show();
    QLabel* label = s.view.markLabel(2);
    QVERIFY(label->isVisible());
    QTest::mousePress(label, Qt::RightButton, {}, QPoint(3, 3));
    QVERIFY(s.view.markMenu(2)->isVisible());
    movanta::testing::keepShot(*s.view.markMenu(2), u("PopupMenuMark2"));
    s.view.markMenu(2)->hide();
    s.item("menuChangeYellowMark")->trigger();
    QVERIFY(s.view.markMenu(1)->isVisible());
    movanta::testing::keepShot(*s.view.markMenu(1), u("PopupMenuMark1"));
    s.view.markMenu(1)->hide();
    QTest::mousePress(&s.view, Qt::RightButton, {}, QPoint(400, 200));
    QVERIFY(s.view.backgroundMenu()->isVisible());
    QVERIFY(!s.item("menuCurChnProp")->isEnabled());
    movanta::testing::keepShot(*s.view.backgroundMenu(), u("PopupMenuWave"));
    s.view.backgroundMenu()->hide();
}

void MarkViewTest::speedDialogTakesItsFieldsOnClose() {
    Scene s;
    QString volt;
    QTimer::singleShot(0, [&volt] {
        auto* d = qobject_cast<TFormAnalSpeedConf*>(QApplication::activeModalWidget());
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), u("模拟量转速通道属性配置"));
        QCOMPARE(movanta::testing::child<QLineEdit>(*d, "EditScale")->text(), u("1.00"));
        QCOMPARE(movanta::testing::child<QLineEdit>(*d, "EditUnits")->text(), u("r/min"));
        movanta::testing::child<QLineEdit>(*d, "EditNumP")->setText(u("0"));
        movanta::testing::child<QLineEdit>(*d, "EditNumS")->setText(u("240"));
        movanta::testing::child<QLineEdit>(*d, "EditThresholdV")->setText(u("3000"));
        movanta::testing::child<QLineEdit>(*d, "EditScale")->setText(u("abc"));
        movanta::testing::child<QLineEdit>(*d, "EditUnits")->setText(u("rpm"));
        volt = movanta::testing::child<QLabel>(*d, "LabelVolt")->text();
        movanta::testing::keepShot(*d, u("FormAnalSpeedConf"));
        movanta::testing::click(*d, "ButtonOK");
    });
    s.item("menuMarkAnalSpeed2")->trigger();
    QCOMPARE(volt, u("等价电压2.3V"));
    const config::MarkSettings& m = s.view.marks().settings;
    QCOMPARE(m.MarkType2, 19);
    QCOMPARE(m.MarkAnalSpeedNumP2, 1);
    QCOMPARE(m.MarkAnalSpeedNumS2, 240);
    QCOMPARE(m.MarkAnalSpeedNumP1, 1);
    QCOMPARE(m.MarkAnalSpeedThresholdV, 3000);
    QCOMPARE(m.MarkAnalSpeedScale, 1.0f);
    QCOMPARE(m.MarkSpeedUnit, std::string("rpm"));
    QVERIFY(s.label(2).startsWith(u("模拟量转速:")));
    QVERIFY2(s.value(2, "Chn0").endsWith(u("rpm")) || s.value(2, "Chn0") == u("未知"), qPrintable(s.label(2)));
}

void MarkViewTest::markLinesAreAtTheirColumns_data() {
    QTest::addColumn<bool>("white");
    QTest::newRow("black background") << false;
    QTest::newRow("white background") << true;
}

void MarkViewTest::markLinesAreAtTheirColumns() {
    QFETCH(bool, white);
    Scene s;
    s.vs().whiteBackground = white;
    s.vs().mark1 = 251;  // x = 4 + 250 × 800 / 1000 = 204
    s.vs().mark2 = 1000; // x = 4 + 999 × 800 / 1000 = 803
    QVERIFY(s.view.runMarkCommand("menuViewV"));
    s.item("menuMarkEffective1")->trigger();
    s.item("menuMark1PerFrq2")->trigger();
    s.view.refresh();
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    const QImage img = s.view.grab().toImage();
    const auto& colours = s.ctx.cfg.channels.colors.rows[white ? 1 : 0];
    const QColor yellow = colourOf(colours[3]), red = colourOf(colours[2]);
    QCOMPARE(s.view.overlay().lines[0].x, 204);
    QCOMPARE(s.view.overlay().lines[1].x, 803);
    // From the top margin U = 2 down to the last row, but where the labels
    // (8 pixels beside the lines) stand; they stand on neither column.
    QVERIFY2(rowsIn(img, 204, yellow) >= kHeight - 2 - 2, qPrintable(QString::number(rowsIn(img, 204, yellow))));
    QVERIFY(rowsIn(img, 803, red) >= kHeight - 2 - 2);
    QVERIFY(img.pixelColor(204, 1) != yellow);
    QVERIFY(rowsIn(img, 203, yellow) < kHeight / 2 && rowsIn(img, 205, yellow) < kHeight / 2);
    // The horizontal lines at the marks' rows (Mark1_V 10, Mark2_V pulled up to 403 − 2 − 1).
    const int row2 = kHeight - 3;
    QCOMPARE(s.view.marks().row(2), row2);
    int across = 0;
    for (int x = 4; x < kWidth; ++x) across += img.pixelColor(x, 10) == yellow;
    QVERIFY(across > 500);
    QCOMPARE(img.pixelColor(500, row2), red);
    movanta::testing::keepShot(s.view, white ? u("WaveformMarks_white") : u("WaveformMarks_black"));
}

void MarkViewTest::switchesShowHideAndRestyleTheLabels() {
    Scene s;
    s.view.show();
    QLabel* label = s.view.markLabel(1);
    QVERIFY(label->isVisible());
    QVERIFY(!label->autoFillBackground());
    const QColor yellow = colourOf(s.ctx.cfg.channels.colors.rows[0][3]);
    QCOMPARE(label->palette().color(QPalette::WindowText), yellow);
    QVERIFY(s.view.runMarkCommand("menuBGTrans"));
    QVERIFY(label->autoFillBackground());
    QCOMPARE(label->palette().color(QPalette::Window), yellow);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    movanta::testing::keepShot(s.view, u("WaveformMarks_opaque"));
    s.item("menuViewTraceP")->trigger();
    QVERIFY(!s.vs().marksShown);
    QVERIFY(!label->isVisible() && !s.view.markLabel(2)->isVisible());
    QVERIFY(!s.item("menuViewTraceP")->isChecked());
    QVERIFY(s.view.runMarkCommand("menuViewTrace"));
    QVERIFY(label->isVisible());
    QVERIFY(!s.view.runMarkCommand("menuSomethingElse"));
}

void MarkViewTest::aLiveRunWritesTheTextsOnThePicture() {
    Scene s(50, SourceKind::Live);
    s.ctx.running = true;
    s.ctx.cfg.view.IDMonitor = 1;
    s.view.show();
    s.view.refresh();
    QVERIFY(!s.view.markLabel(1)->isVisible() && !s.view.markLabel(2)->isVisible());
    QVERIFY(s.view.overlay().textsOnPicture);
    QVERIFY(s.view.overlay().texts[0].starts_with("瞬时值:"));
    // The text is written in the mark's colour beside its line.
    const QImage img = s.view.grab().toImage();
    const QColor yellow = colourOf(s.ctx.cfg.channels.colors.rows[0][3]);
    // (Glyph edges are blended with the background: count the yellowish pixels.)
    auto yellowish = [&yellow](const QColor& c) {
        return c.red() > yellow.red() / 2 && c.green() > yellow.green() / 2 && c.blue() < 100;
    };
    int written = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = s.view.overlay().lines[0].x + 8; x < s.view.overlay().lines[0].x + 120; ++x)
            written += yellowish(img.pixelColor(x, y));
    QVERIFY(written > 50);
    movanta::testing::keepShot(s.view, u("WaveformMarks_liveRun"));
    // Without monitoring, or after the run, the labels come back.
    s.ctx.running = false;
    s.view.updateOverlay();
    QVERIFY(s.view.markLabel(1)->isVisible());
    QVERIFY(!s.view.overlay().textsOnPicture);
}

void MarkViewTest::theNoticeFollowsTheMarks() {
    Scene s;
    QCOMPARE(s.notices.size(), std::size_t(1));
    QCOMPARE(s.notices.back(), std::string("两标线时差△T=99.5ms (995点);△f=10.05Hz"));
    // A redraw of the same marks says nothing new.
    s.view.refresh();
    QCOMPARE(s.notices.size(), std::size_t(1));
    s.vs().mark2 = 5;
    s.view.refresh();
    // Both marks on one frame: one point apart.
    QCOMPARE(s.notices.back(), std::string("两标线时差△T=0.1ms (1点);△f=10000.00Hz"));
    // Moving a mark posts it even when it reads as before.
    const std::size_t before = s.notices.size();
    QTest::mouseClick(&s.view, Qt::LeftButton, {}, QPoint(s.columnOf(5), 50));
    QCOMPARE(s.notices.size(), before + 1);
}

QTEST_MAIN(MarkViewTest)
#include "mark_view_test.moc"
