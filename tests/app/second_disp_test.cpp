// The second waveform window beside the real main window on the simulated
// source: the hand-over of the range between the marks both ways, its own
// view state, a hand-over held during a live run, the ring given up when a
// run reallocates its buffers, and its settings across a restart. Runs on
// the offscreen platform; run control is driven by calling its timer
// handlers.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "../config/ui/dialog_input.h"
#include "analysis/ui/form_cur_chn_prop.h"
#include "config/ui/form_page.h"
#include "display/ui/aux_windows.h"
#include "display/ui/form_second_disp.h"
#include "display/ui/waveform_view.h"
#include "recorder_program.h"

using namespace movanta;
using acquisition::RunState;
using display::TFormSecondDisp;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

/// The program with the second window made and wired as `main` does.
struct Program : movanta::testing::RecorderProgram {
    explicit Program(const std::string& settings = {}) : RecorderProgram(settings) {
        second = std::make_unique<TFormSecondDisp>(*form, form.get());
        aux.add(second.get(), [this] { return second->settings().IdAutoView != 0; });
        display::attachSecondDisp(*second, form->commands(), *form->waveformView(), *controller);
        QObject::connect(form.get(), &app::TFormMain::closing, &aux, &display::AuxWindows::programClosing);
        form->refreshCommandStates();
    }
    ~Program() {
        if (controller->runState() != RunState::Idle) controller->menuStartMovantaClick();
        second.reset();
    }
    display::ViewModel& mainView() { return form->waveformView()->viewModel(); }
    display::ViewModel& secondView() { return second->viewModel(); }
    QAction* secondItem(const char* name) const { return second->findChild<QAction*>(QString::fromLatin1(name)); }
    /// A recorder run of `n` blocks, stopped: the ring stays in both views.
    void runAndStop(int n) {
        item("menuStartMovanta")->trigger();
        blocks(n);
        item("menuStartMovanta")->trigger();
        controller->onTimer2();
    }
    std::string settingsText() const {
        std::ifstream in(state->store().filePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    display::AuxWindows aux;
    std::unique_ptr<TFormSecondDisp> second;
};

}  // namespace

class SecondDispTest : public QObject {
    Q_OBJECT
private slots:
    void handOverShowsTheRangeBetweenTheMainMarks();
    void reverseHandOverAndOwnZoom();
    void handOverDuringARunHoldsUntilTheUserMovesTheView();
    void reallocatedRingIsDropped();
    void anotherRecordIsFollowedBeforeTheOldOneIsFreed();
    void ownVPageLeavesTheMainOneAlone();
    void currentChannelPropertiesAreThoseItShows();
    void settingsAfterExitAndReopening();
};

void SecondDispTest::handOverShowsTheRangeBetweenTheMainMarks() {
    Program p;
    p.runAndStop(5);
    QVERIFY(p.mainView().valid());
    // Hidden, the second window takes no range.
    QVERIFY(!p.item("menuMapToSecondDisp")->isEnabled());
    p.item("menuViewSecondDisp")->trigger();
    QVERIFY(p.second->isVisible());
    QVERIFY(p.secondView().valid());
    QCOMPARE(p.secondView().buffer().words.data(), p.mainView().buffer().words.data());
    QVERIFY(p.item("menuMapToSecondDisp")->isEnabled());
    QCOMPARE(p.item("menuMapToSecondDisp")->text(), u("映射两标线间到第二波形窗口"));

    struct Case {
        int32_t width, start, mark1, mark2, wantStart, wantWidth;
    };
    // Two marks; one mark on one position (to the right edge); the last
    // case within the blocks the run filled, for the picture.
    const Case cases[] = {{15000, 1000, 10, 50, 1009, 41}, {200, 3000, 30, 30, 3029, 171},
                          {2000, 58000, 300, 900, 58299, 601}};
    for (const Case& c : cases) {
        p.form->showRangeInView(0, c.width);
        p.form->scrollBarX()->setValue(c.start);
        display::ViewState& main = p.mainView().state();
        main.mark1 = c.mark1;
        main.mark2 = c.mark2;
        const display::ViewState before = main;
        p.item("menuMapToSecondDisp")->trigger();
        const display::ViewState& s = p.secondView().state();
        QCOMPARE(s.xStart, c.wantStart);
        QCOMPARE(s.displayWidth, c.wantWidth);
        QCOMPARE(s.xZoom, display::kFreeWidth);
        QVERIFY(p.secondItem("menuXZoomAny")->isChecked());
        QVERIFY(!p.secondItem("menuXZoom4")->isChecked());
        QCOMPARE(p.secondItem("menuXZoomAny")->text(), QStringLiteral("显示任意点(%1)").arg(c.wantWidth));
        QCOMPARE(p.second->scrollBarX()->value(), c.wantStart);
        QCOMPARE(p.second->scrollBarX()->pageStep(), c.wantWidth * 9 / 10);
        // The main window's view is as it was.
        QCOMPARE(main.xStart, before.xStart);
        QCOMPARE(main.displayWidth, before.displayWidth);
    }
    p.second->view()->refresh();
    QVERIFY(p.second->view()->pictureCount() > 0);
    movanta::testing::keepShot(*p.second, u("FormSecondDisp"));
    // The trigger page, as this window labels it.
    p.secondItem("menuScopePage")->trigger();
    p.second->findChild<QScrollBar*>("ScrollBarChannel")->setValue(p.secondView().tables().triggerPageIndex());
    p.second->view()->refresh();
    movanta::testing::keepShot(*p.second, u("FormSecondDisp_TriggerPage"));
    for (const char* name : {"PopupMenuScope", "PopupMenuX", "PopupMenuY", "PopupMenuScale", "PopupMenuOption"}) {
        auto* menu = p.second->findChild<QMenu*>(QString::fromLatin1(name));
        menu->popup(p.second->mapToGlobal(QPoint(0, 0)));
        movanta::testing::keepShot(*menu, u("FormSecondDisp_") + QString::fromLatin1(name));
        menu->hide();
    }

    // During an oscilloscope run nothing is handed over.
    p.item("menuStartOscil")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Oscilloscope);
    p.form->refreshCommandStates();
    QVERIFY(!p.item("menuMapToSecondDisp")->isEnabled());
    QVERIFY(!p.second->takeRangeFromMain());
    p.item("menuStartOscil")->trigger();
}

void SecondDispTest::reverseHandOverAndOwnZoom() {
    Program p;
    p.runAndStop(5);
    p.item("menuViewSecondDisp")->trigger();
    const display::ViewState main = p.mainView().state();

    // The second window's own view commands leave the main view alone.
    for (const char* name : {"menuXZoom8", "menuYZoom50", "menuDC", "menuScope4", "menuXScaleLarge",
                             "menuViewGridLine", "menuWhiteBG", "menuPhaseMultiple"})
        p.secondItem(name)->trigger();
    const display::ViewState& s = p.secondView().state();
    QCOMPARE(s.yZoom, 50);
    QVERIFY(s.dcDisplay && s.gridLinesOff && s.whiteBackground);
    QCOMPARE(s.scope, display::ScopeMode::Group4);
    QCOMPARE(s.displayWidth, p.secondView().buffer().frames / 16);
    QVERIFY(p.secondItem("menuYZoom50")->isChecked() && !p.secondItem("menuYZoom1")->isChecked());
    const display::ViewState& m = p.mainView().state();
    QCOMPARE(m.xStart, main.xStart);
    QCOMPARE(m.displayWidth, main.displayWidth);
    QCOMPARE(m.xZoom, main.xZoom);
    QCOMPARE(m.yZoom, main.yZoom);
    QCOMPARE(m.dcDisplay, main.dcDisplay);
    QCOMPARE(m.scope, main.scope);
    QCOMPARE(m.gridLinesOff, main.gridLinesOff);
    QCOMPARE(m.whiteBackground, main.whiteBackground);
    QCOMPARE(m.phase, main.phase);

    // Marks set with the mouse in the second window, then handed to the main one.
    p.second->scrollBarX()->setValue(2000);
    QCOMPARE(p.secondView().state().xStart, 2000);
    p.second->resize(700, 480);
    p.second->view()->refresh();
    display::WaveformView& view = *p.second->view();
    const display::OverlayGeometry g = view.overlayGeometry();
    const int32_t width = p.secondView().state().displayWidth;
    auto columnOf = [&](int32_t position) { return display::markLineX(position, g, width) + 1; };
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(columnOf(100), 40));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(columnOf(400), 60));
    const int32_t p1 = p.secondView().state().mark1, p2 = p.secondView().state().mark2;
    QVERIFY2(p1 != p2, qPrintable(QStringLiteral("%1 %2").arg(p1).arg(p2)));
    p.secondItem("menuMapToMainDisp")->trigger();
    QCOMPARE(m.xStart, 2000 + std::min(p1, p2) - 1);
    QCOMPARE(m.displayWidth, std::abs(p2 - p1) + 1);
    QVERIFY(p.item("menuXZoomAny")->isChecked());
    QCOMPARE(p.item("menuXZoomAny")->text(), QStringLiteral("显示任意点(%1)").arg(m.displayWidth));
    // ... and the second window's view is as it was.
    QCOMPARE(p.secondView().state().xStart, 2000);
    QCOMPARE(p.secondView().state().displayWidth, width);
}

void SecondDispTest::handOverDuringARunHoldsUntilTheUserMovesTheView() {
    Program p;
    p.item("menuStartMovanta")->trigger();
    p.blocks(3);
    p.item("menuViewSecondDisp")->trigger();
    p.blocks(1);
    QCOMPARE(p.secondView().buffer().source, display::SourceKind::Live);
    display::ViewState& main = p.mainView().state();
    main.mark1 = 10;
    main.mark2 = 50;
    const int32_t s = main.xStart;
    p.item("menuMapToSecondDisp")->trigger();
    const display::ViewState& second = p.secondView().state();
    QCOMPARE(second.xStart, s + 9);
    QCOMPARE(second.displayWidth, 41);
    const int64_t pictures = p.second->view()->pictureCount();
    const int32_t firstBlock = p.secondView().buffer().firstBlock;
    p.blocks(4);
    // The ring moved on and was drawn; the range stays on screen.
    QVERIFY(p.secondView().buffer().firstBlock != firstBlock);
    QCOMPARE(p.secondView().buffer().firstBlock, p.mainView().buffer().firstBlock);
    QVERIFY(p.second->view()->pictureCount() > pictures);
    QCOMPARE(second.xStart, s + 9);
    QCOMPARE(second.displayWidth, 41);
    // The user zooms out: the newest data again from the next tick.
    p.secondItem("menuXScaleCompress")->trigger();
    p.blocks(1);
    QCOMPARE(second.displayWidth, 82);
    QCOMPARE(second.xStart, p.secondView().buffer().frames - 82);

    // The other way round the main window holds the range as well.
    p.secondView().state().mark1 = 1;
    p.secondView().state().mark2 = 20;
    p.secondItem("menuMapToMainDisp")->trigger();
    const int32_t held = main.xStart;
    QCOMPARE(held, p.secondView().buffer().frames - 82);
    QCOMPARE(main.displayWidth, 20);
    p.blocks(3);
    QCOMPARE(main.xStart, held);
    QCOMPARE(main.displayWidth, 20);
}

void SecondDispTest::reallocatedRingIsDropped() {
    Program p;
    p.item("menuViewSecondDisp")->trigger();
    p.item("menuStartMovanta")->trigger();
    p.blocks(3);
    QVERIFY(p.secondView().valid());
    p.item("menuStartMovanta")->trigger();
    QVERIFY(p.secondView().valid());  // the last run's ring stays after a stop
    p.item("menuStartMovanta")->trigger();
    // The new run made its buffers: neither view reads the old ring.
    QVERIFY(!p.mainView().valid());
    QVERIFY(!p.secondView().valid());
    p.blocks(2);
    QVERIFY(p.secondView().valid());
    QCOMPARE(p.secondView().buffer().words.data(), p.mainView().buffer().words.data());
    // A hidden window keeps no view of the ring either.
    p.second->close();
    p.blocks(1);
    QVERIFY(!p.secondView().valid());
}

void SecondDispTest::anotherRecordIsFollowedBeforeTheOldOneIsFreed() {
    Program p;
    auto record = [&](int blocks) {
        recording::HistoryRecord r;
        r.frameWords = p.state->configuration().channels.numChn();
        r.framesPerBlock = 100;
        r.blocks = blocks;
        r.words.assign(static_cast<std::size_t>(blocks) * 100 * r.frameWords, 0x8000);
        r.triggerBlock = 1;
        r.sampleRate = 10000.0f;
        return r;
    };
    p.item("menuViewSecondDisp")->trigger();
    p.form->showRecord(record(4));
    QCOMPARE(p.secondView().buffer().words.data(), p.mainView().buffer().words.data());
    QCOMPARE(p.secondView().buffer().source, display::SourceKind::Fault);
    // The next record replaces the first one, whose words are freed at
    // once: the second window already reads the new ones, with no display
    // tick between.
    p.form->showRecord(record(6));
    QCOMPARE(p.secondView().buffer().words.data(), p.mainView().buffer().words.data());
    QCOMPARE(p.secondView().buffer().frames, 600);
    // Hidden, it reads none.
    p.second->close();
    p.form->showRecord(record(5));
    QVERIFY(!p.secondView().valid());
}

void SecondDispTest::ownVPageLeavesTheMainOneAlone() {
    Program p;
    p.runAndStop(3);
    p.item("menuViewSecondDisp")->trigger();
    const config::VPage mainVPage = p.state->configuration().channels.vpage;
    QTimer::singleShot(0, [&] {
        configui::TFormPage* d = nullptr;
        for (configui::TFormPage* f : p.second->findChildren<configui::TFormPage*>())
            if (f->isVisible()) d = f;
        QVERIFY(d);
        movanta::testing::typeAndLeave(movanta::testing::child<QLineEdit>(*d, "EditAnalogNum"), u("3"));
        movanta::testing::click(*d, "ButtonOK");
    });
    p.secondItem("menuScopeVPage")->trigger();
    QCOMPARE(p.second->settings().vp.analogCount, 3);
    QVERIFY(p.state->configuration().channels.vpage == mainVPage);
    const display::ViewModel& vm = p.secondView();
    QCOMPARE(vm.state().scope, display::ScopeMode::Page);
    QCOMPARE(vm.state().page, vm.tables().vpageIndex());
    QCOMPARE(vm.tables().pages[vm.tables().vpageIndex()].entries.size(), std::size_t{3});
    QCOMPARE(p.mainView().tables().pages[p.mainView().tables().vpageIndex()].entries.size(),
             std::size_t(mainVPage.analogCount));
    p.item("menuExit")->trigger();
    QCOMPARE(p.state->store().key("SeconDisp").readInt("VPAnalog", -1), 3);
}

void SecondDispTest::currentChannelPropertiesAreThoseItShows() {
    Program p;
    p.runAndStop(3);
    p.item("menuViewSecondDisp")->trigger();
    p.secondItem("menuScope4")->trigger();
    p.second->view()->refresh();
    QCOMPARE(p.second->view()->displayedChannels().channels.size(), std::size_t{4});
    QVERIFY(p.form->waveformView()->displayedChannels().channels.size() != 4);
    int columns = -1;
    QTimer::singleShot(0, [&columns] {
        auto* d = qobject_cast<analysisui::TFormCurChnProp*>(QApplication::activeModalWidget());
        QVERIFY(d);
        columns = d->findChild<QTableWidget*>("GridAnalogProp")->columnCount() - 1;
        d->reject();
    });
    // From the picture's popup, as from the window's menu.
    p.second->view()->backgroundMenu()->findChild<QAction*>("menuCurChnProp")->trigger();
    QCOMPARE(columns, 4);
}

void SecondDispTest::settingsAfterExitAndReopening() {
    std::string text;
    {
        Program p;
        p.runAndStop(3);
        p.item("menuViewSecondDisp")->trigger();
        for (const char* name : {"menuYZoom50", "menuDC", "menuWhiteBG", "menuTopMost", "menuScope4", "menuXZoom16",
                                 "menuBGTrans", "menuViewGridPoint"})
            p.secondItem(name)->trigger();
        p.item("menuExit")->trigger();
        text = p.settingsText();
    }
    QVERIFY(text.find("[SeconDisp]") != std::string::npos);
    movanta::testing::TempDir dir;
    base::SettingsStore store(dir.path(), "\\SOFTWARE\\Movanta");
    QCOMPARE(store.parse(text), 0);
    const base::SettingsKey k = store.key("SeconDisp");
    struct Value {
        const char* name;
        int32_t want;
    };
    const Value values[] = {{"YZoom", 50},       {"IDDC", 1},        {"WhiteBG", 1},    {"SecondDispTopMost", 1},
                            {"IDScope", 2},      {"XZoom", 16},      {"IDTraceTrans", 0}, {"IDViewGridPoint", 1},
                            {"IdAutoView", 1},   {"IDTrace", 1},     {"VPAnalog", 1},   {"VPBin", 0},
                            {"IdOpenAtExit", 1}};
    for (const Value& v : values) QCOMPARE(k.readInt(v.name, -1), v.want);
    QVERIFY(k.readBinary("VP").has_value());
    QVERIFY(store.key("FormSize").has("FormSecondDisp_Top"));
    // The main window's own view keeps its defaults.
    QCOMPARE(store.key().readInt("YZoom", 1), 1);

    // Restarted: the window opens again at the first housekeeping tick, as it was.
    {
        Program p(text);
        QVERIFY(!p.second->isVisible());
        p.aux.housekeepingTick();
        QVERIFY(p.second->isVisible());
        const display::ViewState& s = p.secondView().state();
        QCOMPARE(s.yZoom, 50);
        QVERIFY(s.dcDisplay && s.whiteBackground && s.dottedGrid);
        QCOMPARE(s.scope, display::ScopeMode::Group4);
        QVERIFY(p.second->topMost());
        QVERIFY(p.secondItem("menuTopMost")->isChecked() && p.secondItem("menuXZoom16")->isChecked());
        QVERIFY(!p.secondItem("menuBGTrans")->isChecked());
        // Without "启动时自动显示窗口" it stays closed at the next start.
        p.secondItem("menuAutoView")->trigger();
        p.item("menuExit")->trigger();
        text = p.settingsText();
    }
    Program p(text);
    p.aux.housekeepingTick();
    QVERIFY(!p.second->isVisible());
}

QTEST_MAIN(SecondDispTest)
#include "second_disp_test.moc"
