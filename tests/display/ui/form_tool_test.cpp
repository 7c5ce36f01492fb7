// The oscilloscope in the real main window: the panel by object names, the
// settings normalised at the run's start and kept at exit, the pause, the
// picture following the panel, and the normal layout coming back.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <fstream>
#include <set>
#include <sstream>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "analysis/ui/form_fft.h"
#include "display/oscil_marks.h"
#include "display/oscilloscope.h"
#include "display/ui/form_tool.h"
#include "display/ui/form_xy_display.h"
#include "display/ui/waveform_view.h"

using namespace movanta;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kStored = R"([OscilTool]
"YZoom1"=dword:00000003
"FixVolt"=dword:00001770
"ChnAd1"=dword:00000002
"ChnAD2"=dword:00000002
"Interval"=dword:00000000
)";

/// Types into a box and ends the edit with Enter.
void enter(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

struct Scope {
    testing::RecorderProgram p{kStored};
    Scope() {
        p.form->resize(900, 600);
        p.form->show();
    }
    template <typename T>
    T* w(const char* name) const {
        return p.form->findChild<T*>(name);
    }
    display::TFormTool* tool() const { return w<display::TFormTool>("FormOscilTool"); }
    const config::OscilSettings& s() const { return p.state->configuration().oscil; }
    void step(const char* upDown, int arrow) { w<QWidget>(upDown)->findChildren<QToolButton*>()[arrow]->click(); }
    QImage picture() {
        p.blocks(2);
        p.form->repaint();
        return p.form->waveformView()->picture().copy();
    }
};

}  // namespace

class FormToolTest : public QObject {
    Q_OBJECT
private slots:
    void startNormalisesAndShowsThePanel();
    void panelControls();
    void pictureFollowsThePanel();
    void settingsKeptAtExit();
    void marksOfTheOscilloscope();
    void scrollBarFollowsTheLock();
    void xyAndSpectrumBoxes();
};

void FormToolTest::startNormalisesAndShowsThePanel() {
    Scope sc;
    const int frames = sc.p.state->configuration().card.NumSamp;
    sc.p.item("menuXZoom1")->trigger();
    sc.p.item("menuStartOscil")->trigger();
    QVERIFY(frames > 0);
    QCOMPARE(sc.p.controller->runState(), acquisition::RunState::Oscilloscope);
    QVERIFY(sc.tool() && sc.tool()->isVisible());
    QCOMPARE(sc.tool()->windowTitle(), u("示波器操作面板"));
    QVERIFY(sc.p.item("menuViewOscilTool")->isVisible());
    QVERIFY(!sc.p.item("menuViewScope")->isVisible());
    // A stored zoom of 3 starts at 2000, a level beyond full scale at the zero code,
    // two traces on one channel part, a period of 0 becomes 20 ms.
    QCOMPARE(sc.s().trace[0].yZoom, 2000);
    QCOMPARE(sc.w<QLabel>("LabelYZoom1")->text(), u("0.001"));
    QCOMPARE(sc.s().FixVolt, 2048);
    QCOMPARE(sc.s().trace[1].chn, 3);
    QCOMPARE(sc.w<QLineEdit>("EditChn2")->text(), u("3"));
    QCOMPARE(sc.w<QLineEdit>("Edit_Interval")->text(), u("20"));
    // At full width the picture shows half the block, so that the lock can move it.
    QCOMPARE(sc.p.form->waveformView()->viewState().xZoom, 2);
    // The pause toggles its caption and hint.
    sc.p.item("menuPause")->trigger();
    QCOMPARE(sc.p.item("menuPause")->text(), u("继续双踪示波器(&C)"));
    QCOMPARE(sc.p.item("ToolButtonPause")->toolTip(), u("继续双踪示波器"));
    sc.p.item("ToolButtonPause")->trigger();
    QCOMPARE(sc.p.item("menuPause")->text(), u("暂停双踪示波器(&P)"));
    // Closed, the panel comes back through the menu.
    sc.tool()->close();
    sc.p.item("menuViewOscilTool")->trigger();
    QVERIFY(sc.tool()->isVisible());
    // Stopped, the layout stays; a recorder run brings the normal one back.
    sc.p.item("menuStartOscil")->trigger();
    QCOMPARE(sc.p.controller->runState(), acquisition::RunState::Idle);
    QVERIFY(sc.tool()->isVisible());
    QVERIFY(sc.p.form->waveformView()->oscilloscope());
    sc.p.item("menuStartMovanta")->trigger();
    QVERIFY(!sc.tool()->isVisible());
    QVERIFY(!sc.p.form->waveformView()->oscilloscope());
    QVERIFY(sc.p.item("menuViewScope")->isVisible());
    QVERIFY(!sc.p.item("menuViewOscilTool")->isVisible());
}

void FormToolTest::panelControls() {
    Scope sc;
    sc.p.item("menuStartOscil")->trigger();
    auto* acdc = sc.w<QPushButton>("ButtonACDC1");
    QCOMPARE(acdc->text(), u("交"));
    acdc->click();
    QCOMPARE(acdc->text(), u("直"));
    acdc->click();
    QCOMPARE(acdc->text(), u("地"));
    QCOMPARE(sc.s().trace[0].acdc, 2);
    acdc->click();
    QCOMPARE(sc.s().trace[0].acdc, 0);
    sc.w<QPushButton>("ButtonNegative2")->click();
    QCOMPARE(sc.w<QPushButton>("ButtonNegative2")->text(), u("负"));
    // Zoom index: down from 2000 to 1000, and never past the ends.
    sc.step("UpDownYZoom1", 1);
    QCOMPARE(sc.s().trace[0].yZoom, 1000);
    for (int i = 0; i < 15; ++i) sc.step("UpDownYZoom1", 1);
    QCOMPARE(sc.s().trace[0].yZoom, 1);
    QCOMPARE(sc.w<QLabel>("LabelYZoom1")->text(), u("2.000"));
    // The offset popup at zoom 1: 150 up one division gives 0, −150 gives −1000.
    sc.w<QScrollBar>("VScrollBarYOffset1")->setValue(150);
    auto* menu = sc.w<QMenu>("PopupMenuYOffset1");
    menu->findChild<QAction*>("menuYOffset1Up1")->trigger();
    QCOMPARE(sc.s().trace[0].yOffset, 0);
    sc.w<QScrollBar>("VScrollBarYOffset1")->setValue(-150);
    menu->findChild<QAction*>("menuYOffset1Up1")->trigger();
    QCOMPARE(sc.s().trace[0].yOffset, -1000);
    QCOMPARE(sc.w<QScrollBar>("VScrollBarYOffset1")->toolTip(), u("Y偏移=-2.000V"));
    // Channels: typed text that is no channel is 0; the up-down wraps.
    enter(sc.w<QLineEdit>("EditChn1"), u("x"));
    QCOMPARE(sc.s().trace[0].chn, 0);
    sc.step("UpDownChn1", 1);
    const auto& m = sc.p.state->configuration().channels;
    QCOMPARE(sc.s().trace[0].chn, m.Analog_Num + m.SW_Num - 1);
    QVERIFY(sc.w<QLineEdit>("EditChn1")->toolTip().startsWith(m.SW_Num ? u("SW通道:") : u("AD通道:")));
    // The lock: mode captions, trace, a typed level clamped to full scale.
    auto* mode = sc.w<QPushButton>("ButtonFixMode");
    for (const char* caption : {"上顶点", "下顶点", "高于电平", "低于电平", "无"}) {
        mode->click();
        QCOMPARE(mode->text(), u(caption));
    }
    enter(sc.w<QLineEdit>("EditFixVolt"), u("6"));
    QCOMPARE(sc.s().FixVolt, 4095);
    QCOMPARE(sc.w<QLineEdit>("EditFixVolt")->text(), u("5.0000"));
    QCOMPARE(sc.w<QScrollBar>("VScrollBarFixVolt")->value(), 0);
    sc.w<QPushButton>("ButtonFixChn")->click();
    QCOMPARE(sc.w<QPushButton>("ButtonFixChn")->text(), u("踪2"));
    // Trace 1 out of use hands the lock on; the last trace in use stays.
    sc.w<QPushButton>("ButtonFixChn")->click();
    sc.w<QCheckBox>("CheckBoxUseChn1")->click();
    QCOMPARE(sc.s().FixChn, 2);
    sc.w<QCheckBox>("CheckBoxUseChn2")->click();
    QVERIFY(sc.w<QCheckBox>("CheckBoxUseChn2")->isChecked());
    enter(sc.w<QLineEdit>("Edit_Interval"), u("abc"));
    QCOMPARE(sc.s().Interval, 20);
    sc.w<QCheckBox>("CheckBoxAdd")->click();
    QVERIFY(sc.s().sum);
    testing::keepShot(*sc.tool(), u("FormOscilTool"));
}

void FormToolTest::pictureFollowsThePanel() {
    Scope sc;
    sc.p.item("menuStartOscil")->trigger();
    sc.step("UpDownYZoom1", 1);  // 1000: still off scale for the saw-tooth; go to 1
    for (int i = 0; i < 12; ++i) sc.step("UpDownYZoom1", 1);
    for (int i = 0; i < 10; ++i) sc.step("UpDownYZoom2", 1);
    sc.p.blocks(3);
    sc.p.form->repaint();
    testing::keepShot(*sc.p.form, u("FormMainOscilTwoTraces"));
    sc.w<QCheckBox>("CheckBoxUseChn2")->click();
    sc.w<QPushButton>("ButtonACDC1")->click();  // DC
    sc.p.blocks(3);
    sc.p.item("menuPause")->trigger();          // still pictures to compare
    const QImage base = sc.picture();
    sc.step("UpDownChn1", 1);
    const QImage otherChannel = sc.picture();
    QVERIFY(base != otherChannel);
    sc.step("UpDownYZoom1", 0);
    const QImage zoomed = sc.picture();
    QVERIFY(zoomed != otherChannel);
    sc.w<QPushButton>("ButtonACDC1")->click();  // ground: one flat line
    const QImage grounded = sc.picture();
    QVERIFY(grounded != zoomed);
    testing::keepShot(*sc.p.form, u("FormMainOscil"));
    // The text table of the oscilloscope: one unit cell.
    sc.p.item("menuCopyText")->trigger();
    QCOMPARE(QString::fromStdString(sc.p.controller->lastNotice()), u("提示：波形文字已在剪贴板！"));
}

void FormToolTest::settingsKeptAtExit() {
    std::string text;
    {
        Scope sc;
        sc.p.item("menuStartOscil")->trigger();
        sc.tool()->move(300, 200);
        sc.p.form->close();
        std::ifstream in(sc.p.dir.path() / "root" / "SOFTWARE" / "Movanta.reg");
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    const auto section = text.substr(text.find("[OscilTool]"));
    QVERIFY(section.find("\"YZoom1\"=dword:000007d0") != std::string::npos);
    QVERIFY(section.find("\"FixVolt\"=dword:00000800") != std::string::npos);
    QVERIFY(section.find("\"Interval\"=dword:00000014") != std::string::npos);
    QVERIFY(text.find("\"FormOscilTool_Width\"") != std::string::npos);
}

void FormToolTest::marksOfTheOscilloscope() {
    Scope sc;
    sc.p.item("menuStartOscil")->trigger();
    display::WaveformView* view = sc.p.form->waveformView();
    sc.p.blocks(2);
    // Running: the texts are written on the picture, the labels hidden; the
    // vertical and horizontal lines of both switches, no recorder segment.
    const display::MarkOverlay& o = view->overlay();
    QVERIFY(o.drawn && o.vertical && o.horizontal && !o.segment);
    QVERIFY(o.textsOnPicture);
    QVERIFY(!view->markLabel(1)->isVisible());
    QVERIFY(QString::fromStdString(o.texts[0]).contains(u("(踪1): ")));
    QVERIFY(QString::fromStdString(o.texts[0]).contains(u("(踪2): ")));
    // Once the start's notice has been shown, the marks' notice follows the pictures.
    sc.p.blocks(2);
    QVERIFY2(sc.w<QLabel>("StatusPanel5")->text().startsWith(u("时差△T=")),
             qPrintable(sc.w<QLabel>("StatusPanel5")->text()));
    testing::keepShot(*sc.p.form, u("FormMainOscilMarksRunning"));
    // Paused: the labels show the same texts beside their lines.
    sc.p.item("menuPause")->trigger();
    sc.p.controller->onTimer2();  // the display tick alone shows them
    QVERIFY(view->markLabel(1)->isVisible());
    QCOMPARE(view->markLabel(1)->text().split(u("\n")).first(),
             QString::fromStdString(o.texts[0]).split(u("\n\r")).first());
    // A drag moves the nearer marks; the notice reports both differences.
    const display::OverlayGeometry g = view->overlayGeometry();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(g.S + 100, 80));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(g.S + 100, 80));
    const QString notice = QString::fromStdString(sc.p.controller->lastNotice());
    QVERIFY2(notice.startsWith(u("时差△T=")) && notice.contains(u(" AD电压差=")), qPrintable(notice));
    testing::keepShot(*sc.p.form, u("FormMainOscilMarksPaused"));
    // Time marks off: no vertical lines and no labels; both off: nothing.
    sc.w<QCheckBox>("CheckBoxMeasureTime")->click();
    view->refresh();
    QVERIFY(!view->overlay().vertical && view->overlay().horizontal);
    QVERIFY(!view->markLabel(1)->isVisible());
    sc.w<QCheckBox>("CheckBoxMeasureVolt")->click();
    view->refresh();
    QVERIFY(!view->overlay().drawn);
}

void FormToolTest::scrollBarFollowsTheLock() {
    Scope sc;
    sc.p.item("menuStartOscil")->trigger();
    auto* bar = sc.w<QScrollBar>("ScrollBarX");
    display::WaveformView* view = sc.p.form->waveformView();
    const config::Configuration& cfg = sc.p.state->configuration();
    auto* mode = sc.w<QPushButton>("ButtonFixMode");
    mode->click();  // 上顶点
    QCOMPARE(sc.s().FixMode, 1);
    const int before = bar->value();
    std::set<int> starts;
    for (int i = 0; i < 6; ++i) {
        sc.p.blocks(1);
        const display::ViewModel& vm = view->viewModel();
        const display::OscilSource src = display::oscilSource(cfg.channels, display::oscilLockChannel(sc.s()));
        const int lock = display::oscilLockSearch(vm.buffer(), src.word, src.binary, 1,
                                                  static_cast<uint16_t>(sc.s().FixVolt), vm.state().displayWidth);
        // The screen starts where the lock found the crest, and the bar
        // says so on the same tick.
        QCOMPARE(vm.state().xStart, lock);
        QCOMPARE(bar->value(), lock);
        starts.insert(lock);
    }
    // The lock did move the screen (the source's phase drifts between blocks).
    QVERIFY(starts.size() > 1 || *starts.begin() != before);
}

void FormToolTest::xyAndSpectrumBoxes() {
    Scope sc;
    display::TFormXYDisplay xy(*sc.p.form, sc.p.form.get());
    display::registerXYCommand(xy, sc.p.form->commands());
    analysisui::registerFftWindow(*sc.p.form, sc.p.form->commands());
    sc.p.item("menuStartOscil")->trigger();
    sc.p.blocks(2);
    auto window = [](const char* name) -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name)) return w;
        return nullptr;
    };
    for (const auto& [box, name] : {std::pair{"CheckBoxXY", "FormXYDisplay"}, std::pair{"CheckBoxFFT", "FormFFT"}}) {
        auto* b = sc.w<QCheckBox>(box);
        QVERIFY(!b->isChecked());
        b->click();  // the window's own command shows it
        QVERIFY2(window(name) && window(name)->isVisible(), name);
        b->click();  // cleared: the window closes
        QVERIFY2(!window(name)->isVisible(), name);
        // Opened elsewhere: the box follows when the panel is activated.
        window(name)->show();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(sc.tool(), &activate);
        QVERIFY2(b->isChecked(), name);
        window(name)->close();
        QApplication::sendEvent(sc.tool(), &activate);
        QVERIFY2(!b->isChecked(), name);
    }
}

QTEST_MAIN(FormToolTest)
#include "form_tool_test.moc"
