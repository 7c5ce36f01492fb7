// The analysis windows driven by their object names: the synchronisation
// command, the digital filter dialog, the integration dialog and the
// current channels' properties, on a shown record whose words are checked
// against the plain models.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "../../config/ui/dialog_input.h"
#include "../analysis_reference.h"
#include "analysis/digital_filter.h"
#include "analysis/ui/analysis_windows.h"
#include "analysis/ui/form_cur_chn_prop.h"
#include "analysis/ui/form_digi_integrate.h"
#include "analysis/ui/form_filter.h"
#include "analysis/ui/long_work.h"
#include "analysis_test_support.h"
#include "config/ui/command_registry.h"

using namespace movanta;
using analysisui::TFormCurChnProp;
using analysisui::TFormDigiIntegrate;
using analysisui::TFormFilter;
using testing::child;
using testing::doubleClickCell;
using testing::InputPrompts;
using testing::ViewContext;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

constexpr int kFrames = 600;

/// 3 analog channels and 16 switch channels (4 words a frame) at 10 kHz,
/// the commands registered.
struct Fixture {
    ViewContext ctx;
    InputPrompts prompts;
    configui::CommandRegistry reg;

    explicit Fixture(int analog = 3, int sw = 16) {
        config::Configuration& c = ctx.cfg;
        c.card.VZero = 2048.0f;
        c.card.VMax = 4095.0f;
        c.channels.Analog_Num = analog;
        c.channels.SW_Num = sw;
        c.channels.TotalPages = 2;
        c.channels.applyOneChannelPerLine();
        c.channels.analog[0].ChnName = "Ua";
        c.channels.analog[1].ChnName = "Ub";
        c.channels.analog[2].ChnName = "Uc";
        c.channels.analog[1].ChnCoeB = 0.5f;
        c.card.NumChn = static_cast<int16_t>(c.channels.numChn());
        analysisui::registerAnalysisWindows(ctx, reg);
    }

    /// Shows a record from a file: analog words of a noisy ramp, switch words toggling.
    void show(int frames = kFrames, int framesPerBlock = 100) {
        const int analog = ctx.cfg.channels.Analog_Num;
        ctx.showStoredRecord(testing::makeRecord(ctx.cfg, frames, framesPerBlock, 10000.0f,
                                                 [analog](int j, int k) {
                                                     if (k >= analog)
                                                         return j % 2 ? 0xA5A5 : 0x5A5A;
                                                     return 1000 + ((j * 37 + k * 101) % 2000) +
                                                            (j % 17 == 0 ? 1800 : 0);
                                                 }),
                             recording::ShownSource::File, "/records/F20240101000000.DAT");
    }
    std::vector<uint16_t>& words() { return ctx.shown.editableRecord()->words; }

    /// Runs `act` in the dialog of type T while the command holds it open.
    template <typename T>
    void inDialog(const char* command, const std::function<void(T&)>& act) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            QVERIFY(d);
            ran = true;
            // Focus moves, and fields report being left, in the active window only.
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            act(*d);
            if (d->isVisible()) d->reject();
        });
        reg.run(command);
        QVERIFY(ran);
    }
};

bool tabShown(QTabWidget* tabs, const char* page) {
    return tabs->isTabVisible(tabs->indexOf(tabs->findChild<QWidget*>(QString::fromLatin1(page))));
}

void choose(QWidget& d, const char* radio) {
    child<QRadioButton>(d, radio)->click();
}

}  // namespace

class AnalysisWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setFont(QFont(u("WenQuanYi Micro Hei"), 9)); }
    void synchronisationAsksForTheDelayAndRunsOncePerRecord();
    void filterIsRefusedWithoutAStoredRecordOrDuringARun();
    void filterPagesFollowTheChoicesAndEntriesAreNormalised();
    void filterRunsInPlaceAndIntoAnotherChannel();
    void aLongFilterKeepsTheWindowResponsiveAndCanBeCancelled();
    void integrationBuildsTheAnalysisSet();
    void integrationRefusesEmptyAndOversizedSets();
    void currentChannelPropertiesEditTheShownChannels();
};

void AnalysisWindowsTest::synchronisationAsksForTheDelayAndRunsOncePerRecord() {
    Fixture f;
    f.reg.run("menuSynchron");
    QCOMPARE(f.prompts.messages,
             std::vector<std::string>{"不能进行同步化处理: 提示:未选中历史数据!"});

    f.show();
    const std::vector<uint16_t> original = f.words();
    f.reg.run("menuSynchron");  // the box is cancelled: nothing changes
    QCOMPARE(f.prompts.inputs.back(),
             std::string("通道同步化参数|请输入通道间时间延迟(微秒)    |25.00"));
    QVERIFY(f.words() == original);
    QVERIFY(!f.ctx.shown.synchronised());

    f.prompts.texts.push_back("abc");  // not a number: the default
    f.reg.run("menuSynchron");
    std::vector<uint16_t> expected = original;
    testing::referenceSynchronise(expected, 4, kFrames, 3, 100, 25, 4095);
    QVERIFY(f.words() == expected);
    QVERIFY(f.ctx.shown.synchronised());
    QCOMPARE(f.ctx.shownChanges, 1);

    f.reg.run("menuSynchron");
    QCOMPARE(f.prompts.messages.back(),
             std::string("不能进行同步化处理: 提示:已进行过同步化处理!"));
    QCOMPARE(f.prompts.inputs.size(), std::size_t{2});

    // The same record shown again may be synchronised again.
    f.show();
    f.prompts.texts.push_back("10");
    f.reg.run("menuSynchron");
    expected = original;
    testing::referenceSynchronise(expected, 4, kFrames, 3, 100, 10, 4095);
    QVERIFY(f.words() == expected);
}

void AnalysisWindowsTest::filterIsRefusedWithoutAStoredRecordOrDuringARun() {
    Fixture f;
    f.reg.run("menuDigiFilter");
    f.show();
    f.ctx.running = true;
    f.reg.run("menuDigiFilter");
    QCOMPARE(f.ctx.notices, (std::vector<std::string>{"错误：没有波形数据或正在采集中!",
                                                      "错误：没有波形数据或正在采集中!"}));
    QVERIFY(!f.ctx.mainWindow()->findChild<TFormFilter*>());
    QVERIFY(f.reg.enabled("menuDigiFilter"));
}

void AnalysisWindowsTest::filterPagesFollowTheChoicesAndEntriesAreNormalised() {
    Fixture f;
    f.show();
    f.inDialog<TFormFilter>("menuDigiFilter", [&](TFormFilter& d) {
        QCOMPARE(d.windowTitle(), u("数字滤波面板"));
        auto* tabs = child<QTabWidget>(d, "PageControl1");
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), u("滤波器总属性"));
        QVERIFY(child<QRadioButton>(d, "RadioSpike")->isChecked());
        QVERIFY(!child<QRadioButton>(d, "RadioHighPass")->isEnabled());
        QVERIFY(!tabShown(tabs, "TabSheetLowPass"));
        QVERIFY(!tabShown(tabs, "TabSheetResponse"));
        testing::keepShot(d, u("FormFilter"));
        QVERIFY(d.width() > 0);
        testing::verifyNothingClipped(&d);

        choose(d, "RadioLowPass");
        QVERIFY(tabShown(tabs, "TabSheetLowPass"));
        QVERIFY(tabShown(tabs, "TabSheetResponse"));
        tabs->setCurrentWidget(child<QWidget>(d, "TabSheetLowPass"));
        QCOMPARE(child<QLabel>(d, "LabelSampleRate")->text(), u("采样频率=10000.00Hz"));
        QVERIFY(child<QGroupBox>(d, "GroupWindow")->isVisible());
        QVERIFY(!child<QGroupBox>(d, "GroupIIR")->isVisible());
        testing::keepShot(d, u("FormFilter_LowPass"));
        testing::verifyNothingClipped(&d);

        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassOrder"), u("-5"));
        QCOMPARE(child<QLineEdit>(d, "EditLowPassOrder")->text(), u("1"));
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassOrder"), u("5000"));
        QCOMPARE(child<QLineEdit>(d, "EditLowPassOrder")->text(), u("1024"));
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassFrq"), u("abc"));
        QCOMPARE(child<QLineEdit>(d, "EditLowPassFrq")->text(), u("0.10"));
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassFrq"), u("1000"));
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassOrder"), u("10"));

        tabs->setCurrentWidget(child<QWidget>(d, "TabSheetResponse"));
        auto* picture = d.findChild<analysisui::FilterResponseView*>();
        // The Blackman taps of order 10 at a tenth of the rate: S = 16.
        QCOMPARE(picture->magnitudes(), analysis::firResponse(analysis::designFir(
                                            10, 1000.0, 10000.0, analysis::FirWindow::Blackman)));
        QCOMPARE(picture->magnitudes().size(), std::size_t{8});
        QVERIFY(picture->magnitudes().front() > 10 * picture->magnitudes().back());
        testing::keepShot(d, u("FormFilter_Response"));

        tabs->setCurrentWidget(child<QWidget>(d, "TabSheetLowPass"));
        choose(d, "RadioIIR");
        QVERIFY(!tabShown(tabs, "TabSheetResponse"));
        QVERIFY(child<QGroupBox>(d, "GroupIIR")->isVisible());
        QVERIFY(!child<QGroupBox>(d, "GroupWindow")->isVisible());
        testing::typeAndLeave(child<QLineEdit>(d, "EditIIRCoeA"), u("1.5"));
        QCOMPARE(child<QLineEdit>(d, "EditIIRCoeA")->text(), u("1"));
        testing::typeAndLeave(child<QLineEdit>(d, "EditIIRCoeA"), u("0.9"));
        QCOMPARE(child<QLineEdit>(d, "EditIIRCoeA")->text(), u("0.9"));
        testing::keepShot(d, u("FormFilter_IIR"));
        testing::verifyNothingClipped(&d);

        tabs->setCurrentIndex(0);
        auto* chn = child<QLineEdit>(d, "EditFilterChn");
        testing::typeAndLeave(chn, u("9"));
        QCOMPARE(chn->text(), u("2"));
        QCOMPARE(chn->toolTip(), u("通道名称：Uc"));
        choose(d, "RadioMarks");
        tabs->setCurrentIndex(1);
    });
    // Reopened: the first page again, the choices kept, and kept in the store.
    f.inDialog<TFormFilter>("menuDigiFilter", [&](TFormFilter& d) {
        QCOMPARE(child<QTabWidget>(d, "PageControl1")->currentIndex(), 0);
        QVERIFY(child<QRadioButton>(d, "RadioIIR")->isChecked());
        QVERIFY(child<QRadioButton>(d, "RadioMarks")->isChecked());
    });
    analysis::FilterSettings stored;
    stored.load(f.ctx.store());
    QCOMPARE(stored.FilterType, 1);
    QCOMPARE(stored.FilterTimeType, 2);
    QCOMPARE(stored.LowPassType, 1);
    QCOMPARE(stored.LowPassOrder, 10);
    QCOMPARE(stored.IIRCoeA, 0.9);
    QVERIFY(f.ctx.store().key("FormSize").has("FormFilter_Width"));
}

void AnalysisWindowsTest::filterRunsInPlaceAndIntoAnotherChannel() {
    Fixture f;
    f.show();
    const std::vector<uint16_t> original = f.words();
    f.inDialog<TFormFilter>("menuDigiFilter", [&](TFormFilter& d) {
        // The spike limiter over every channel and the whole view.
        testing::click(d, "ButtonOK");
        std::vector<uint16_t> expected = original;
        for (int ch = 0; ch < 3; ++ch) testing::referenceSpike(expected, 4, ch, 0, kFrames - 1);
        QVERIFY(f.words() == expected);
        QCOMPARE(f.ctx.shownChanges, 1);
        QVERIFY(d.isVisible());

        // "拷贝到" with every channel: the warning, then in place.
        child<QCheckBox>(d, "CheckBoxSaveTo")->setChecked(true);
        testing::typeAndLeave(child<QLineEdit>(d, "EditSaveChn"), u("1"));
        testing::click(d, "ButtonOK");
        QCOMPARE(f.prompts.messages.back(), std::string("警告: 不能保存滤波结果到其它通道"));
        for (int ch = 0; ch < 3; ++ch) testing::referenceSpike(expected, 4, ch, 0, kFrames - 1);
        QVERIFY(f.words() == expected);

        // A FIR of channel 0 between the marks (the red one left of the
        // yellow one) into channel 1; channel 0 stays.
        f.ctx.vm.state().xStart = 100;
        f.ctx.vm.state().mark1 = 300;
        f.ctx.vm.state().mark2 = 21;
        choose(d, "RadioOneChn");
        testing::typeAndLeave(child<QLineEdit>(d, "EditFilterChn"), u("0"));
        choose(d, "RadioMarks");
        choose(d, "RadioLowPass");
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
        choose(d, "RadioFIR");
        choose(d, "RadioHamming");
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassOrder"), u("33"));
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassFrq"),
                              u("9000"));  // above half the rate
        testing::click(d, "ButtonOK");
        QCOMPARE(child<QLineEdit>(d, "EditLowPassFrq")->text(), u("5000.00"));
        for (int j = 120; j <= 399; ++j) expected[j * 4 + 1] = expected[j * 4 + 0];
        testing::referenceFir(expected, 4, kFrames, 1,
                              testing::referenceTaps(33, 5000.0, 10000.0, 3), 120, 399, 4095.0f);
        QVERIFY(f.words() == expected);

        // The integer IIR on the shown channels only.
        f.ctx.displayed.channels = {2, 3 + 5};
        f.ctx.displayed.analog = 1;
        child<QCheckBox>(d, "CheckBoxSaveTo")->setChecked(false);
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(0);
        choose(d, "RadioShownChn");
        choose(d, "RadioWholeView");
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
        choose(d, "RadioIIR");
        child<QCheckBox>(d, "CheckBoxIntegerOP")->setChecked(true);
        testing::typeAndLeave(child<QLineEdit>(d, "EditIIRCoeA"), u("0.95"));
        testing::click(d, "ButtonOK");
        testing::referenceIirInteger(expected, 4, 2, 0, kFrames - 1, 949999);
        QVERIFY(f.words() == expected);
        QCOMPARE(f.ctx.shownChanges, 4);
    });
}

void AnalysisWindowsTest::aLongFilterKeepsTheWindowResponsiveAndCanBeCancelled() {
    // 100 channels × 120 000 frames, FIR of order 1024 over everything.
    Fixture f(100, 0);
    f.ctx.showStoredRecord(testing::makeRecord(f.ctx.cfg, 120000, 600, 10000.0f,
                                               [](int j, int k) { return (j * 7 + k) % 4096; }),
                           recording::ShownSource::File, {});
    const std::vector<uint16_t> original = f.words();
    int ticks = 0, ticksWhileShown = -1;
    QTimer other;  // the window's other work, which must go on meanwhile
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(5);
    QString label;
    f.inDialog<TFormFilter>("menuDigiFilter", [&](TFormFilter& d) {
        choose(d, "RadioAllChn");
        choose(d, "RadioWholeView");
        choose(d, "RadioLowPass");
        child<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
        choose(d, "RadioFIR");
        testing::typeAndLeave(child<QLineEdit>(d, "EditLowPassOrder"), u("1024"));
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box =
                d.findChild<QProgressDialog*>(QString::fromLatin1(analysisui::kProgressBoxName));
            if (!box || !box->isVisible() || box->value() <= 0) return;
            if (ticksWhileShown < 0) {
                ticksWhileShown = ticks;
                label = box->labelText();
                testing::keepShot(*box, u("ProgressAnalysis"));
                return;
            }
            if (ticks > ticksWhileShown + 3) box->findChild<QPushButton*>()->click();
        });
        watch.start(10);
        testing::click(d, "ButtonOK");
        watch.stop();
    });
    QVERIFY2(ticksWhileShown >= 0, "the progress box never showed");
    QVERIFY(ticks > ticksWhileShown + 3);
    QVERIFY(!label.isEmpty());
    QVERIFY(f.words() == original);
    QCOMPARE(f.ctx.shownChanges, 0);
}

void AnalysisWindowsTest::integrationBuildsTheAnalysisSet() {
    Fixture f;
    f.reg.run("menuDigiIntegrate");
    QCOMPARE(f.ctx.notices.back(), std::string("错误：请先选中历史数据!"));
    f.show();
    f.ctx.running = true;
    f.reg.run("menuDigiIntegrate");
    QCOMPARE(f.ctx.notices.size(), std::size_t{2});
    f.ctx.running = false;

    // The screen covers frames 250 … 349: blocks 2 and 3.
    f.ctx.vm.state().xStart = 250;
    f.ctx.vm.state().displayWidth = 100;
    const std::vector<uint16_t> original = f.words();
    auto channel = [&](int k) {
        std::vector<int64_t> x;
        for (int j = 200; j < 400; ++j) x.push_back(original[j * 4 + k]);
        return x;
    };
    int64_t integralDivisor = 0;
    f.inDialog<TFormDigiIntegrate>("menuDigiIntegrate", [&](TFormDigiIntegrate& d) {
        QCOMPARE(d.windowTitle(), u("数值积分与差分配置平台"));
        auto* g = child<QTableWidget>(d, "GridDIDef");
        QCOMPARE(g->columnCount(), 11);
        QCOMPARE(g->horizontalHeaderItem(0)->text(), u("序号"));
        QCOMPARE(g->horizontalHeaderItem(8)->text(), u("量纲"));
        QCOMPARE(g->rowCount(), 12);
        QCOMPARE(g->item(4, 0)->text(), u("1"));
        QCOMPARE(g->item(5, 1)->text(), u("积分"));
        QCOMPARE(g->item(5, 7)->text(), u("积分Ub"));
        QCOMPARE(g->item(0, 2)->text(), u("是"));
        integralDivisor = g->item(5, 3)->text().toLongLong();
        QCOMPARE(integralDivisor, testing::referenceDivisor(channel(1), 2048, 4095, true));
        QCOMPARE(g->item(5, 6)->text(), QString::number(integralDivisor * 0.5));
        testing::keepShot(d, u("FormDigiIntegrate"));
        testing::verifyNothingClipped(&d);

        doubleClickCell(g, 4, 2);   // no copy of channel 1
        doubleClickCell(g, 5, 2);   // its integral
        doubleClickCell(g, 5, 4);   // without the mean removed
        doubleClickCell(g, 8, 2);   // no copy of channel 2
        doubleClickCell(g, 10, 2);  // its difference
        QCOMPARE(g->item(5, 4)->text(), u("否"));
        testing::typeIntoCell(g, 10, 4, u("3"));
        testing::typeIntoCell(g, 10, 7, u("dUc"));
        testing::click(d, "ButtonOK");
    });
    const recording::HistoryRecord* set = f.ctx.shown.record();
    QVERIFY(set);
    QCOMPARE(f.ctx.shown.source(), recording::ShownSource::Analysis);
    QVERIFY(f.ctx.isBorrowed);
    QCOMPARE(set->frameWords, 3);
    QCOMPARE(set->blocks, 2);
    QCOMPARE(set->text, std::string("分析数据:数值积分和差分后的数据"));
    // The analysis configuration is in force.
    QCOMPARE(f.ctx.cfg.cardName, std::string("DIComboChn"));
    QCOMPARE(f.ctx.cfg.channels.Analog_Num, 3);
    QCOMPARE(f.ctx.cfg.channels.SW_Num, 0);
    QCOMPARE(f.ctx.cfg.channels.analog[2].ChnName, std::string("dUc"));
    QCOMPARE(f.ctx.cfg.channels.lines[1].AName, std::string("Group1"));
    // Its words: copy of channel 0, integral of 1, difference of 2 with lag 3.
    const std::vector<int64_t> x0 = channel(0);
    const std::vector<uint16_t> i1 =
        testing::referenceIntegral(channel(1), 2048, 4095, integralDivisor, false);
    const std::vector<uint16_t> d2 = testing::referenceDifference(
        channel(2), 2048, 4095, testing::referenceDivisor(channel(2), 2048, 4095, false), 3);
    for (int j = 0; j < 200; ++j) {
        QCOMPARE(set->words[j * 3 + 0], static_cast<uint16_t>(x0[j]));
        QCOMPARE(set->words[j * 3 + 1], i1[j]);
        QCOMPARE(set->words[j * 3 + 2], d2[j]);
    }
}

void AnalysisWindowsTest::integrationRefusesEmptyAndOversizedSets() {
    Fixture f(34, 0);
    f.show(200, 100);
    f.inDialog<TFormDigiIntegrate>("menuDigiIntegrate", [&](TFormDigiIntegrate& d) {
        auto* g = child<QTableWidget>(d, "GridDIDef");
        for (int i = 0; i < 34; ++i) doubleClickCell(g, 4 * i, 2);
        testing::click(d, "ButtonOK");
    });
    QCOMPARE(f.ctx.notices, std::vector<std::string>{"警告:未选中有效通道"});
    f.inDialog<TFormDigiIntegrate>("menuDigiIntegrate", [&](TFormDigiIntegrate& d) {
        auto* g = child<QTableWidget>(d, "GridDIDef");
        for (int i = 0; i < 34; ++i) {
            doubleClickCell(g, 4 * i + 1, 2);
            doubleClickCell(g, 4 * i + 2, 2);
        }
        testing::click(d, "ButtonOK");
    });
    QCOMPARE(f.ctx.notices.size(), std::size_t{2});
    QCOMPARE(f.ctx.notices.back(), std::string("警告:总通道数超过限值 100"));
    QCOMPARE(f.ctx.shown.source(), recording::ShownSource::File);
    // Cancel changes nothing either.
    f.inDialog<TFormDigiIntegrate>(
        "menuDigiIntegrate", [&](TFormDigiIntegrate& d) { testing::click(d, "ButtonCancel"); });
    QCOMPARE(f.ctx.notices.size(), std::size_t{2});
    QCOMPARE(f.ctx.shown.source(), recording::ShownSource::File);
}

void AnalysisWindowsTest::currentChannelPropertiesEditTheShownChannels() {
    Fixture f;
    QVERIFY(!f.reg.enabled("menuCurChnProp"));
    f.show();
    QVERIFY(f.reg.enabled("menuCurChnProp"));
    f.ctx.displayed.channels = {1, 2, 3 + 4};
    f.ctx.displayed.analog = 2;
    f.inDialog<TFormCurChnProp>("menuCurChnProp", [&](TFormCurChnProp& d) {
        QCOMPARE(d.windowTitle(), u("当前显示通道属性"));
        auto* tabs = child<QTabWidget>(d, "PageControlProp");
        QVERIFY(tabs->isTabVisible(0));
        QVERIFY(tabs->isTabVisible(1));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(1), u("开关量通道属性"));
        auto* g = child<QTableWidget>(d, "GridAnalogProp");
        QCOMPARE(g->columnCount(), 3);
        QCOMPARE(g->item(3, 0)->text(), u("类型"));
        QCOMPARE(g->item(0, 1)->text(), u("1"));
        QCOMPARE(g->item(5, 1)->text(), u("0.5"));
        QVERIFY(g->toolTip().startsWith(u("双击\"类型\"可改变之")));
        testing::keepShot(d, u("FormCurChnProp"));
        testing::verifyNothingClipped(&d);

        doubleClickCell(g, 3, 2);  // 直流 → 计数
        QCOMPARE(g->item(3, 2)->text(), u("计数"));
        testing::typeIntoCell(g, 1, 2, u("Uc-1"));
        testing::typeIntoCell(g, 9, 2, u("70000"));
        testing::typeIntoCell(g, 7, 2, u("20"));
        auto* b = child<QTableWidget>(d, "GridBinProp");
        QCOMPARE(b->item(1, 1)->text(), u("SW4"));
        testing::typeIntoCell(b, 3, 1, u("1"));
        testing::click(d, "ButtonOK");
    });
    const config::ChannelModel& m = f.ctx.cfg.channels;
    QCOMPARE(m.analog[1].ChnCoeB, 0.5f);
    QCOMPARE(m.analog[2].ChnName, std::string("Uc-1"));
    QCOMPARE(m.analog[2].ChnIDDC, 2);
    QCOMPARE(m.analog[2].ChnAxialZero, 2048);
    QCOMPARE(m.analog[2].ChnDigiPoint, 20);
    QCOMPARE(m.sw[4].SWYWeight, 5);
    QCOMPARE(f.ctx.saves, 1);
    QCOMPARE(f.ctx.rebuilds, 1);

    // Only binary channels drawn: the analog tab is not there.
    f.ctx.displayed.channels = {3 + 0};
    f.ctx.displayed.analog = 0;
    f.inDialog<TFormCurChnProp>("menuCurChnProp", [&](TFormCurChnProp& d) {
        auto* tabs = child<QTabWidget>(d, "PageControlProp");
        QVERIFY(!tabs->isTabVisible(0));
        QCOMPARE(tabs->currentIndex(), 1);
        testing::click(d, "ButtonCancel");
    });
    QCOMPARE(f.ctx.saves, 1);
}

QTEST_MAIN(AnalysisWindowsTest)
#include "analysis_windows_test.moc"
