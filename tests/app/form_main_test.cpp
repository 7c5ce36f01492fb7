// The main window around run control: its menus and tool buttons, what the
// controller shows through it, and its place on the screen. Runs on the
// offscreen platform; the controller is driven by calling its timer
// handlers directly, on the simulated source.
#include <QAction>
#include <QScrollBar>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <memory>

#include "../config/test_support.h"
#include "acquisition/card_driver.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "display/ui/waveform_view.h"
#include "app/main_menus.h"

using namespace movanta;
using acquisition::CommandLine;
using acquisition::RunState;
using app::TFormMain;

namespace {

/// A window with its controller on a fresh settings root and no card driver.
struct Program {
    // Builds the whole program on a temporary settings root, in a fixed order: the state is
    // loaded, then adjusted, then the window is built on it, then the controller on the window.
    // The controller is handed to the form and the bridge last, because the controller needs the
    // finished form. The command line is taken by value so its settings directory can be
    // overwritten here.
    explicit Program(CommandLine cl = {}, void (*prepare)(config::Configuration&) = nullptr) {
        // Each Program gets its own settings root inside its temporary directory, so no test sees
        // settings written by another; the exit test checks that this directory exists afterwards.
        cl.settingsDir = (dir.path() / "root").string();
        config::Instance inst;
        inst.number = cl.instance;
        inst.variant = cl.variant;
        // The state gets the directory with a trailing slash and the capacity the card driver
        // reports for the instance number and variant taken from the command line.
        state = std::make_unique<acquisition::ProgramState>(cl, dir.path().string() + "/", driver.capacity(inst));
        state->load();
        // The adjustment runs after load, so whatever it sets wins over what the settings root
        // held; a null pointer means no adjustment.
        if (prepare) prepare(state->configuration());
        form = std::make_unique<TFormMain>(*state, bridge);
        controller = std::make_unique<acquisition::RunController>(*form, *state, driver);
        form->setController(controller.get());
        bridge.setController(controller.get());
    }
    // Members are destroyed in reverse order of declaration, so the controller goes first.
    // Clearing its pointer from the bridge and the form beforehand means neither holds a pointer
    // to a destroyed controller while the form and bridge are torn down.
    ~Program() {
        bridge.setController(nullptr);
        form->setController(nullptr);
    }
    /// Window creation and the first housekeeping tick.
    void startUp() {
        // Tests that read panels or the event log call this; the constructor alone does not create
        // the controller's window state or run the housekeeping timer.
        controller->create();
        controller->onTimer2();
    }
    // Returns null for a name the window does not know; text() turns that into "<missing>" so a
    // comparison fails with a readable value instead of dereferencing null.
    QAction* item(const char* name) const { return form->item(name); }
    QString text(const char* name) const { return item(name) ? item(name)->text() : QStringLiteral("<missing>"); }
    // Panels are numbered from 0; the status bar tests use 1 to 5.
    QString panel(int i) const { return form->panel(i)->text(); }

    // Declared first so the directory exists before the state is built in it and outlives every
    // other member; the driver is declared before the state because the constructor asks it for
    // its capacity.
    movanta::testing::TempDir dir;
    acquisition::CardDriver driver;
    std::unique_ptr<acquisition::ProgramState> state;
    app::ControllerBridge bridge;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<acquisition::RunController> controller;
};

// A command line with only the variant set. Tests whose data has a column named variant call it as
// ::variant, because QFETCH declares a local int of the same name that hides this function.
CommandLine variant(int v) {
    CommandLine cl;
    cl.variant = v;
    return cl;
}

QString u(const char* s) { return QString::fromUtf8(s); }

}  // namespace

class FormMainTest : public QObject {
    Q_OBJECT
private slots:
    // Set before any window is built, so every widget the tests create inherits the font that
    // usesTheChineseFont checks.
    void initTestCase() { QApplication::setFont(TFormMain::appFont()); }

    // ------------------------------------------------------------ menus
    void menuBarHasTheSevenMenus_data();
    void menuBarHasTheSevenMenus();
    void documentedItemsHaveTheirCaptions_data();
    void documentedItemsHaveTheirCaptions();
    void everyTableItemIsBuiltAndOnlyWiredCommandsAreEnabled();
    void itemsHiddenAtCreation_data();
    void itemsHiddenAtCreation();
    void variantRelabelsTheRecordMenus_data();
    void variantRelabelsTheRecordMenus();
    void configLockDisablesLoadConfig_data();
    void configLockDisablesLoadConfig();
    void hostFindsItemsAddedLater();
    void aboutShowsNameVersionBuildAndLicence();

    // ------------------------------------------------------------ run control
    void startAndStopSwitchCaptionsAndPanels_data();
    void startAndStopSwitchCaptionsAndPanels();
    void clickingACheckableCommandLeavesItsStateToTheController();
    void monitoringToggleSwitchesCaptionAndPanel_data();
    void monitoringToggleSwitchesCaptionAndPanel();
    void pauseControlsFollowTheBlockCount_data();
    void pauseControlsFollowTheBlockCount();
    void borrowAndRestoreRelabelSystemParameters();
    void manualTriggerReachesTheController();

    // ------------------------------------------------------------ window
    void statusBarPanelWidths();
    void startUpFillsPanelsAndEventLog();
    void eventLogTurnsCrLfIntoLineFeeds_data();
    void eventLogTurnsCrLfIntoLineFeeds();
    void viewPlaceholderSitsAboveTheEventLog();
    void usesTheChineseFont();
    void geometryIsPulledOntoTheScreen_data();
    void geometryIsPulledOntoTheScreen();
    void closingStoresGeometryAndStopsTheRun();
};

// ---------------------------------------------------------------- menus

void FormMainTest::menuBarHasTheSevenMenus_data() {
    // Both variants must show the same seven menu bar entries, in this order.
    QTest::addColumn<int>("variant");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("recording oscilloscope")
        << 1 << QStringList{u("文件(&F)"), u("动作(&A)"), u("历史数据管理(&M)"), u("显示(&V)"),
                            u("系统参数(&P)"), u("网络(&N)"), u("帮助(&H)")};
    QTest::newRow("fault recorder")
        << 0 << QStringList{u("文件(&F)"), u("动作(&A)"), u("历史数据管理(&M)"), u("显示(&V)"),
                            u("系统参数(&P)"), u("网络(&N)"), u("帮助(&H)")};
}

// Each menu bar entry must own a menu and be visible and enabled, and the captions must match in
// order. The last two checks pin positions: the system parameters menu is the fifth entry and the
// fault menu the third.
void FormMainTest::menuBarHasTheSevenMenus() {
    QFETCH(int, variant);
    QFETCH(QStringList, captions);
    // ::variant is needed here because the fetched int named variant hides the helper.
    Program p(::variant(variant));
    p.controller->create();
    QStringList shown;
    for (QAction* a : p.form->menuBar()->actions()) {
        QVERIFY2(a->menu(), qPrintable(a->text()));
        QVERIFY(a->isVisible());
        QVERIFY(a->isEnabled());
        shown << a->text();
    }
    QCOMPARE(shown, captions);
    QCOMPARE(p.item("menuSysParam"), p.form->menuBar()->actions().at(4));
    QCOMPARE(p.item("menuFault"), p.form->menuBar()->actions().at(2));
}

void FormMainTest::documentedItemsHaveTheirCaptions_data() {
    QTest::addColumn<QString>("name");
    // Each row names an action, the menu bar entry it is reached from, and its caption.
    QTest::addColumn<QString>("menu");  // caption of the menu bar entry it is reached from
    QTest::addColumn<QString>("caption");
    struct Row {
        const char *name, *menu, *caption;
    };
    const Row rows[] = {
        {"menuSave", "文件(&F)", "采集缓冲区全部存盘(&B)"},
        {"menuSaveCurrent", "文件(&F)", "当前显示内容存盘(&C)"},
        {"menuSaveAsText", "文件(&F)", "当前显示内容按文本存盘(&T)"},
        {"menuCopyText", "文件(&F)", "拷贝数字于剪贴板(&N)"},
        {"menuCopyReport", "文件(&F)", "拷贝报告于剪贴板(&R)"},
        {"menuCopyWave", "文件(&F)", "拷贝波形于剪贴板(&W)"},
        {"menuPrint", "文件(&F)", "打印输出(&P)"},
        {"menuPrinterSetup", "文件(&F)", "打印机设置(&S)"},
        {"menuExit", "文件(&F)", "退出(&X)"},
        {"menuStartMovanta", "动作(&A)", "启动记录示波器(&S)"},
        {"menuMonitor", "动作(&A)", "实时监控波形"},
        {"menuTriggerFault", "动作(&A)", "手动触发记录(&T)"},
        {"menuStartOscil", "动作(&A)", "启动双踪示波器(&O)"},
        {"menuPause", "动作(&A)", "暂停双踪示波器(&P)"},
        {"menuMatlabEngine", "动作(&A)", "&MATLAB信号处理(&g)"},
        {"menuMatlabLib", "动作(&A)", "独立信号处理(&I)"},
        {"menuSelectFault", "历史数据管理(&M)", "选历史数据(&S)"},
        {"menuExpCondition", "历史数据管理(&M)", "试验条件输入(&C)"},
        {"menuSetSavePath", "历史数据管理(&M)", "设定存盘路径(&V)"},
        {"menuSearchAlgorithm", "历史数据管理(&M)", "搜索所有算法触发点(&T)"},
        {"menuDigiIntegrate", "历史数据管理(&M)", "数值积分与差分"},
        {"menuSynchron", "历史数据管理(&M)", "数据同步化处理(&Y)"},
        {"menuCombWave", "历史数据管理(&M)", "滤序分析(&D)"},
        {"menuHarmonics", "历史数据管理(&M)", "谐波分析(&H)"},
        {"menuPower", "历史数据管理(&M)", "有功无功分析(&P)"},
        {"menuXZoomAny", "显示(&V)", "显示100点"},
        {"menuXZoomMark", "显示(&V)", "显示两标线之间"},
        {"menuPreviousConf", "显示(&V)", "上一画面"},
        {"menuNextConf", "显示(&V)", "下一画面"},
        {"menuPlayForward", "显示(&V)", "持续显示以前的波形"},
        {"menuPlayBack", "显示(&V)", "持续显示后面的波形"},
        {"menuScaleOut", "显示(&V)", "刻度在外"},
        {"menuViewXScale", "显示(&V)", "详细X刻度"},
        {"menuViewScaleAlways", "显示(&V)", "始终显示刻度值"},
        {"menuViewGridLine", "显示(&V)", "无网格线"},
        {"menuViewGridPoint", "显示(&V)", "网格虚线"},
        {"menuXAxialTime", "显示(&V)", "X刻度按时间对齐"},
        {"menuAbsoluteTime", "显示(&V)", "显示绝对时间"},
        {"menuDispScale", "显示(&V)", "X刻度数(=5)"},
        {"menuBGTrans", "显示(&V)", "标签透明"},
        {"menuViewV", "显示(&V)", "显示横标线"},
        {"menuWaveProp", "显示(&V)", "当前波形属性"},
        {"menuViewSpectrum", "显示(&V)", "谱分析图形窗口(&L)"},
        {"menuViewOscilTool", "显示(&V)", "示波器面板(&O)"},
        {"menuBusConfig", "系统参数(&P)", "通道属性配置(&h)"},
        {"menuMovantaConfig", "系统参数(&P)", "记录示波器设置(&f)"},
        {"menuAlgorithm", "系统参数(&P)", "记录启动算法整定(&S)"},
        {"menuScheduleSave", "系统参数(&P)", "定时记录设定(&E)"},
        {"menuPIDConfig", "系统参数(&P)", "PID参数设置(&P)"},
        {"menuIOCtl", "系统参数(&P)", "发送设备专用数据(&I)"},
        {"menuADPropString", "系统参数(&P)", "采集板特性说明"},
        {"menuLoadConfig", "系统参数(&P)", "从文件读取配置信息(&L)"},
        {"menuSaveConfig", "系统参数(&P)", "当前配置信息存文件(&W)"},
        {"menuRestoreConfig", "系统参数(&P)", "恢复本机配置(&R)"},
        {"menuChannelCalibration", "系统参数(&P)", "通道校准(&B)"},
        {"menuAlone", "网络(&N)", "脱机工作(&A)"},
        {"menuServer", "网络(&N)", "作为现场采集站(&S)"},
        {"menuClient", "网络(&N)", "作为远程控制台(&C)"},
        {"menuEnableRemote", "网络(&N)", "接收遥控指令"},
        {"menuRemoteControl", "网络(&N)", "遥控对方(&R)"},
    };
    // The row name is the action's object name, so a failing row says which item it was.
    for (const Row& r : rows) QTest::newRow(r.name) << u(r.name) << u(r.menu) << u(r.caption);
}

/// The menu bar entry whose menu (or one of its submenus) holds `a`.
static QString menuBarEntryOf(QMenuBar* bar, QAction* a) {
    // Searches each entry's menu breadth first: submenus are queued behind the actions already
    // being scanned. For an item inside a submenu of the display menu, the display menu is
    // scanned, the submenu is queued, and the match in it returns "显示(&V)". Returns an empty
    // string when no menu holds the action.
    for (QAction* top : bar->actions()) {
        QList<QMenu*> open{top->menu()};
        while (!open.isEmpty()) {
            QMenu* m = open.takeFirst();
            for (QAction* x : m->actions()) {
                if (x == a) return top->text();
                if (x->menu()) open << x->menu();
            }
        }
    }
    return {};
}

void FormMainTest::documentedItemsHaveTheirCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    Program p;
    p.controller->create();
    // item takes a std::string, so the fetched QString is converted.
    QAction* a = p.form->item(name.toStdString());
    QVERIFY(a);
    QCOMPARE(a->objectName(), name);
    QCOMPARE(a->text(), caption);
    // Checks placement as well as caption, so a correctly labelled item under the wrong menu also
    // fails.
    QCOMPARE(menuBarEntryOf(p.form->menuBar(), a), menu);
}

void FormMainTest::everyTableItemIsBuiltAndOnlyWiredCommandsAreEnabled() {
    Program p;
    // The names whose actions must be enabled at creation; every other visible item in the tables
    // must be disabled.
    QSet<QString> wired{"menuStartMovanta", "menuMonitor", "menuTriggerFault", "menuPause",
                        "menuRestoreConfig", "menuExit", "ToolButtonStartMovanta",
                        "ToolButtonMonitor", "ToolButtonTriggerFault", "ToolButtonPause",
                        // the oscilloscope run and the network roles
                        "menuStartOscil", "ToolButtonStartOscil", "menuAlone", "menuServer", "menuClient",
                        "menuEnableRemote", "menuRemoteControl", "menuAbout"};
    // The display commands of the view model.
    for (const char* name :
         {"menuViewAnalog", "menuViewSwitch", "menuScopeChannel", "menuScopeLine", "menuScope4", "menuScope8",
          "menuScope16", "menuScopeAll", "menuScopeOverall", "menuScopePage", "menuPhaseSingle",
          "menuPhaseMultiple", "menuViewIn1Axial", "menuXZoom1", "menuXZoom2", "menuXZoom4", "menuXZoom8",
          "menuXZoom16", "menuXZoomAny", "menuXZoomMark", "menuXScaleLarge", "menuXScaleCompress",
          "menuYZoom1", "menuYZoom2", "menuYZoom5", "menuYZoom10", "menuYZoom20", "menuYZoom50",
          "menuYZoom100", "menuYZoom200", "menuYZoom500", "menuYZoom1000", "menuYZoom2000",
          "menuYScaleExpand", "menuYScaleCompress", "menuDC", "menuAC", "menuPreviousConf", "menuNextConf",
          "menuPlayForward", "menuPlayBack", "menuSpeedPlay", "menuSlowPlay", "menuPlayInterval",
          "menuPlayInc", "menuDispScale", "menuViewXScale", "menuViewScaleAlways", "menuViewGridLine",
          "menuViewGridPoint", "menuWhiteBG", "ToolButtonPlayForward", "ToolButtonPlayBack",
          "ToolButtonXExpand", "ToolButtonXCompress", "ToolButtonYExpand", "ToolButtonYCompress",
          "ToolButton1",
          // the marks' switches
          "menuViewTrace", "menuBGTrans", "menuViewV"})
        wired << u(name);
    // Walks the command items of the menu table. Each must appear once, exist as an action, and
    // have a non-empty caption with no "%T" left in it. If visible, it must be enabled exactly
    // when it is wired. It must also sit under the menu the table lists it in.
    QSet<QString> seen;
    for (const app::MainMenu& m : app::mainMenus()) {
        for (const app::MenuItem& it : m.items) {
            // Items of any kind other than Command have no action to check.
            if (it.kind != app::ItemKind::Command) continue;
            const QString name = u(it.name);
            QVERIFY2(!seen.contains(name), qPrintable("twice: " + name));
            seen << name;
            QAction* a = p.item(it.name);
            QVERIFY2(a, qPrintable(name));
            QVERIFY2(!a->text().isEmpty(), qPrintable(name));
            QVERIFY2(!a->text().contains(u("%T")), qPrintable(name));
            // (A hidden action reports itself disabled.)
            if (a->isVisible()) QVERIFY2(a->isEnabled() == wired.contains(name), qPrintable(name));
            // The fault menu's own entry is exempted from the placement check.
            QVERIFY2(menuBarEntryOf(p.form->menuBar(), a) == u(m.caption) || name == "menuFault",
                     qPrintable(name));
        }
    }
    for (const app::ToolButton& b : app::toolButtons()) {
        // Tool button entries with an empty name are skipped; the rest must exist, follow the same
        // enabled rule and carry a tooltip.
        if (!*b.name) continue;
        QAction* a = p.item(b.name);
        QVERIFY2(a, b.name);
        if (a->isVisible()) QCOMPARE(a->isEnabled(), wired.contains(u(b.name)));
        QVERIFY(!a->toolTip().isEmpty());
    }
    // Tool buttons whose pressed state shows a mode.
    QVERIFY(p.item("ToolButtonStartMovanta")->isCheckable());
    QVERIFY(p.item("ToolButtonMonitor")->isCheckable());
}

void FormMainTest::itemsHiddenAtCreation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");
    // Expected visibility right after creation with the default variant; the comments group the
    // items hidden for a stated reason.
    const std::pair<const char*, bool> rows[] = {
        {"menuPause", false},          {"ToolButtonPause", false},   {"menuRestoreConfig", false},
        {"menuPIDConfig", false},      {"menuCardSetting", false},   {"menuADPropString", false},
        {"menuSepProp", false},        {"menuViewSpectrum", false},  {"menuViewOscilTool", false},
        {"menuCombWave", false},       {"menuHarmonics", false},     {"menuPower", false},
        // every channel forms its own line
        {"menuViewPhase", false},      {"menuPhaseSingle", false},   {"menuScopeLine", false},
        // the recording oscilloscope has no fault analysis
        {"menuAnalysisFault", false},  {"menuLocate", false},
        {"menuStartMovanta", true},    {"ToolButtonStartMovanta", true},
        {"ToolButtonMonitor", true},   {"ToolButtonTriggerFault", true},
        {"menuViewScope", true},       {"menuLoadConfig", true},
    };
    // Structured bindings split each pair into the row's name and its expected visibility.
    for (const auto& [name, visible] : rows) QTest::newRow(name) << u(name) << visible;
}

void FormMainTest::itemsHiddenAtCreation() {
    QFETCH(QString, name);
    QFETCH(bool, visible);
    Program p;
    p.controller->create();
    QAction* a = p.form->item(name.toStdString());
    QVERIFY(a);
    QCOMPARE(a->isVisible(), visible);
}

void FormMainTest::variantRelabelsTheRecordMenus_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("instance");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("startHint");
    QTest::addColumn<bool>("analysisShown");
    // Variant 1 with instance 0 has plain captions and hides the fault analysis items.
    QTest::newRow("recording oscilloscope")
        << 1 << 0 << u("启动记录示波器(&S)") << u("历史数据管理(&M)") << u("选历史数据(&S)")
        << u("记录示波器设置(&f)") << u("启动记录示波器") << false;
    // Instance 2 puts "2#" into the start command, its tooltip and the settings item, but not into
    // the history menu or its item.
    QTest::newRow("recording oscilloscope, instance 2")
        << 1 << 2 << u("启动2#记录示波器(&S)") << u("历史数据管理(&M)") << u("选历史数据(&S)")
        << u("2#记录示波器设置(&f)") << u("启动2#记录示波器") << false;
    // Variant 0 changes the device name in the captions and shows the fault analysis and locating
    // items.
    QTest::newRow("fault recorder")
        << 0 << 0 << u("启动录波器(&S)") << u("历史数据管理(&M)") << u("选历史数据(&S)")
        << u("录波器设置(&f)") << u("启动录波器") << true;
}

void FormMainTest::variantRelabelsTheRecordMenus() {
    QFETCH(int, variant);
    QFETCH(int, instance);
    QFETCH(QString, start);
    QFETCH(QString, fault);
    QFETCH(QString, select);
    QFETCH(QString, settings);
    QFETCH(QString, startHint);
    QFETCH(bool, analysisShown);
    CommandLine cl = ::variant(variant);
    // The instance is set after the variant so the command line carries both.
    cl.instance = instance;
    Program p(cl);
    p.controller->create();
    QCOMPARE(p.text("menuStartMovanta"), start);
    QCOMPARE(p.text("menuFault"), fault);
    QCOMPARE(p.text("menuSelectFault"), select);
    QCOMPARE(p.text("menuMovantaConfig"), settings);
    QCOMPARE(p.item("ToolButtonStartMovanta")->toolTip(), startHint);
    QCOMPARE(p.item("menuAnalysisFault")->isVisible(), analysisShown);
    QCOMPARE(p.item("menuLocate")->isVisible(), analysisShown);
}

void FormMainTest::configLockDisablesLoadConfig_data() {
    QTest::addColumn<bool>("lock");
    // The row names are the two command-line forms; only the first sets the configuration lock.
    QTest::newRow("-L") << true;
    QTest::newRow("-G") << false;
}

void FormMainTest::configLockDisablesLoadConfig() {
    QFETCH(bool, lock);
    CommandLine cl;
    cl.configLock = lock;
    Program p(cl);
    // As once the configuration files are part of the program.
    p.form->setItemEnabled("menuLoadConfig", true);
    p.controller->create();
    QCOMPARE(p.item("menuLoadConfig")->isEnabled(), !lock);
    // Under the lock saving the configuration must also be disabled; without it either state
    // passes.
    QVERIFY(!p.item("menuSaveConfig")->isEnabled() || !lock);
}

void FormMainTest::hostFindsItemsAddedLater() {
    Program p;
    // The twin on the picture's popup menu, which the view builds.
    QAction* twin = p.form->waveformView()->backgroundMenu()->findChild<QAction*>("menuViewTraceP");
    QVERIFY(twin);
    p.form->setItemVisible("menuViewTraceP", false);
    QVERIFY(!twin->isVisible());
    p.form->setItemCaption("menuViewTraceP", "标线");
    QCOMPARE(twin->text(), u("标线"));
    // The scroll bars beside the view are found by name too.
    p.form->show();
    p.form->setItemVisible("ScrollBarYOffset", false);
    QVERIFY(!p.form->scrollBarYOffset()->isVisible());
    // Hiding one scroll bar by name leaves the channel scroll bar alone.
    QVERIFY(p.form->scrollBarChannel()->isVisible());
    p.form->setItemVisible("ScrollBarYOffset", true);
    QVERIFY(p.form->scrollBarYOffset()->isVisible());
    // Names of things the window does not have are ignored.
    p.form->setItemVisible("noSuchItem", false);
    // The test passes as long as these calls on unknown names return without effect.
    p.form->setItemCaption("noSuchItem", "x");
}

// ---------------------------------------------------------------- run control

void FormMainTest::aboutShowsNameVersionBuildAndLicence() {
    Program p(variant(0));
    p.startUp();
    // The About window exists before it is asked for and starts hidden.
    auto* about = p.form->findChild<QWidget*>(u("FormAbout"));
    QVERIFY(about);
    QVERIFY(!about->isVisible());
    // The menu command alone makes it visible.
    p.item("menuAbout")->trigger();
    QVERIFY(about->isVisible());
    QCOMPARE(about->windowTitle(), u("关于本程序"));
    auto label = [&](const char* name) {
        auto* l = about->findChild<QLabel*>(u(name));
        return l ? l->text() : QStringLiteral("<missing>");
    };
    QCOMPARE(label("LabelProgram"), u("网络录波器/示波器 (录波器)"));
    QCOMPARE(label("LabelVersion"), u("版本 2.1"));
    // Only the prefix is checked for the build line; on failure the whole text is printed.
    QVERIFY2(label("LabelBuild").startsWith(u("构建 ")),
             qPrintable(label("LabelBuild")));
    QVERIFY(label("LabelLicence").startsWith(u("许可: ")));
    // MOVANTA_SHOTS=DIR keeps a picture of the window for a person to look at.
    if (const QString shots = qEnvironmentVariable("MOVANTA_SHOTS"); !shots.isEmpty())
        about->grab().save(shots + u("/FormAbout.png"));
    // An automatic start hides it, as it hides any About window.
    p.form->setItemVisible("FormAbout", false);
    QVERIFY(!about->isVisible());
}

void FormMainTest::startAndStopSwitchCaptionsAndPanels_data() {
    // The same start can be reached from the menu item or the tool button; the title is the device
    // name the captions carry for the variant.
    QTest::addColumn<QString>("command");  // what the user clicks
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("title");
    QTest::newRow("menu item") << u("menuStartMovanta") << 1 << u("记录示波器");
    QTest::newRow("tool button") << u("ToolButtonStartMovanta") << 1 << u("记录示波器");
    QTest::newRow("menu item, fault recorder") << u("menuStartMovanta") << 0 << u("录波器");
}

void FormMainTest::startAndStopSwitchCaptionsAndPanels() {
    QFETCH(QString, command);
    QFETCH(int, variant);
    QFETCH(QString, title);
    Program p(::variant(variant));
    p.startUp();
    // Panel 1 reads "预备" while idle and "监控" while recording.
    QCOMPARE(p.panel(1), u("预备"));
    QAction* click = p.form->item(command.toStdString());
    QVERIFY(click && click->isEnabled());

    // One trigger starts the run: the menu caption and tooltip switch to the stop wording, the
    // menu item and tool button become checked together, and the log records the start.
    click->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    QCOMPARE(p.text("menuStartMovanta"), u("停止") + title);
    QVERIFY(p.item("menuStartMovanta")->isChecked());
    QVERIFY(p.item("ToolButtonStartMovanta")->isChecked());
    QCOMPARE(p.item("ToolButtonStartMovanta")->toolTip(), u("停止") + title);
    QCOMPARE(p.panel(1), u("监控"));
    QVERIFY(p.form->memo()->toPlainText().contains(u("启动") + title + u("于:")));
    // Calling the oscilloscope timer handler directly stands in for its timer; five ticks are
    // enough for at least one block to be processed.
    for (int i = 0; i < 5; ++i) p.controller->onTimerOscil();
    QVERIFY(p.controller->processedBlocks() > 0);
    // The notice in panel 5 changes only on the housekeeping tick, so it is driven before the
    // check.
    p.controller->onTimer2();
    QCOMPARE(p.panel(5), title + u("开始工作!"));

    // The same action now stops the run and every caption, check mark and panel returns to its
    // idle form.
    click->trigger();
    QCOMPARE(p.controller->runState(), RunState::Idle);
    QCOMPARE(p.text("menuStartMovanta"), u("启动") + title);
    QVERIFY(!p.item("menuStartMovanta")->isChecked());
    QVERIFY(!p.item("ToolButtonStartMovanta")->isChecked());
    QCOMPARE(p.item("ToolButtonStartMovanta")->toolTip(), u("启动") + title);
    QCOMPARE(p.panel(1), u("预备"));
    QVERIFY(p.form->memo()->toPlainText().contains(u("停止") + title + u("于:")));
    p.controller->onTimer2();
    QCOMPARE(p.panel(5), title + u("被停止!"));

    // A second start works like the first.
    click->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    QCOMPARE(p.panel(1), u("监控"));
}

void FormMainTest::clickingACheckableCommandLeavesItsStateToTheController() {
    // A start that fails leaves the command unchecked although the click
    // toggled it: no driver and the simulated source switched off.
    Program p({}, [](config::Configuration& c) { c.card.SimulateAD = 0; });
    p.startUp();
    // Both the menu item and the tool button are tried; after each click the controller stays
    // idle, neither is checked, and the caption keeps its start wording.
    for (const char* name : {"menuStartMovanta", "ToolButtonStartMovanta"}) {
        p.item(name)->trigger();
        QCOMPARE(p.controller->runState(), RunState::Idle);
        QVERIFY2(!p.item("menuStartMovanta")->isChecked(), name);
        QVERIFY2(!p.item("ToolButtonStartMovanta")->isChecked(), name);
        QCOMPARE(p.text("menuStartMovanta"), u("启动记录示波器(&S)"));
    }
    // The housekeeping tick then reports in panel 5 that the card driver is missing.
    p.controller->onTimer2();
    QCOMPARE(p.panel(5), u("未安装AD板驱动程序!"));
}

void FormMainTest::monitoringToggleSwitchesCaptionAndPanel_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("menu item") << u("menuMonitor");
    QTest::newRow("tool button") << u("ToolButtonMonitor");
}

void FormMainTest::monitoringToggleSwitchesCaptionAndPanel() {
    QFETCH(QString, command);
    // Monitoring is switched on in the stored configuration and the title is given, so the window
    // starts with monitoring on and the title "现场一号--实时波形".
    Program p({}, [](config::Configuration& c) {
        c.view.IDMonitor = 1;
        c.recorder.WinTitle = "现场一号";
    });
    p.startUp();
    QCOMPARE(p.form->windowTitle(), u("现场一号--实时波形"));
    QCOMPARE(p.panel(2), u("实时"));
    QVERIFY(p.item("menuMonitor")->isChecked());
    QVERIFY(p.item("ToolButtonMonitor")->isChecked());

    struct Step {
        const char *caption, *panel, *menu;
        bool on;
    };
    // Three toggles from the on state: off, on, off. Each must change the title suffix, panel 2,
    // the menu caption and the tooltip together and keep the menu item and tool button checked
    // alike.
    const Step steps[] = {
        {"现场一号--无显示", "无", "实时波形隐藏", false},
        {"现场一号--实时波形", "实时", "实时监控波形", true},
        {"现场一号--无显示", "无", "实时波形隐藏", false},
    };
    for (const Step& s : steps) {
        p.form->item(command.toStdString())->trigger();
        QCOMPARE(p.form->windowTitle(), u(s.caption));
        QCOMPARE(p.panel(2), u(s.panel));
        QCOMPARE(p.text("menuMonitor"), u(s.menu));
        QCOMPARE(p.item("ToolButtonMonitor")->toolTip(), u(s.menu));
        QCOMPARE(p.item("menuMonitor")->isChecked(), s.on);
        QCOMPARE(p.item("ToolButtonMonitor")->isChecked(), s.on);
    }
}

void FormMainTest::pauseControlsFollowTheBlockCount_data() {
    QTest::addColumn<int>("maxBlock");
    QTest::addColumn<bool>("shown");
    QTest::newRow("snapshot (1 block)") << 1 << true;
    QTest::newRow("ring of 20 blocks") << 20 << false;
}

void FormMainTest::pauseControlsFollowTheBlockCount() {
    QFETCH(int, maxBlock);
    QFETCH(bool, shown);
    Program p;
    // Set before startUp so the run started below sees the block count.
    p.state->configuration().recorder.MaxBlock = maxBlock;
    p.startUp();
    // The pause button stays hidden while idle whatever the block count.
    QVERIFY(!p.item("ToolButtonPause")->isVisible());
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    // With MaxBlock 1 the pause controls appear for the run; with 20 they stay hidden.
    QCOMPARE(p.item("ToolButtonPause")->isVisible(), shown);
    QCOMPARE(p.item("menuPause")->isVisible(), shown);
    if (shown) {
        // Pausing from the tool button checks both controls and the menu item clears both, so the
        // two mirror one state whichever is used.
        p.item("ToolButtonPause")->trigger();
        QVERIFY(p.item("menuPause")->isChecked());
        QVERIFY(p.item("ToolButtonPause")->isChecked());
        p.item("menuPause")->trigger();
        QVERIFY(!p.item("menuPause")->isChecked());
        QVERIFY(!p.item("ToolButtonPause")->isChecked());
    }
    // Stopping hides the pause controls again.
    p.item("menuStartMovanta")->trigger();
    QVERIFY(!p.item("ToolButtonPause")->isVisible());
    QVERIFY(!p.item("menuPause")->isVisible());
}

void FormMainTest::borrowAndRestoreRelabelSystemParameters() {
    Program p;
    p.startUp();
    QCOMPARE(p.text("menuSysParam"), u("系统参数(&P)"));
    // Borrowing renames the system parameters menu and shows and enables the restore item.
    p.controller->borrow();
    QCOMPARE(p.text("menuSysParam"), u("临时参数(&P)"));
    QVERIFY(p.item("menuRestoreConfig")->isVisible());
    QVERIFY(p.item("menuRestoreConfig")->isEnabled());
    // Restoring through the menu clears the borrowed state, puts the caption back and hides the
    // restore item again.
    p.item("menuRestoreConfig")->trigger();
    QVERIFY(!p.controller->borrowed());
    QCOMPARE(p.text("menuSysParam"), u("系统参数(&P)"));
    QVERIFY(!p.item("menuRestoreConfig")->isVisible());
}

void FormMainTest::manualTriggerReachesTheController() {
    // Without a fault stage the request has nobody to serve it; the command
    // must still be safe while idle and while running.
    Program p;
    p.startUp();
    // Both forms of the command are triggered once while idle and once while recording.
    for (const char* name : {"menuTriggerFault", "ToolButtonTriggerFault"}) p.item(name)->trigger();
    p.item("menuStartMovanta")->trigger();
    for (const char* name : {"menuTriggerFault", "ToolButtonTriggerFault"}) p.item(name)->trigger();
    // One more oscilloscope tick after the requests; the run must still be in the recorder state.
    p.controller->onTimerOscil();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
}

// ---------------------------------------------------------------- window

void FormMainTest::statusBarPanelWidths() {
    Program p;
    p.startUp();
    p.form->show();
    // Waits until the window is exposed so the status bar has been laid out before widths are
    // read.
    QVERIFY(QTest::qWaitForWindowExposed(p.form.get()));
    const QFontMetrics fm(p.form->panel(1)->font());
    // The narrow panels are sized to "预备" plus 9 pixels and panel 4 to "累计采样时间" plus 9; if "预备"
    // advances 24 pixels, panels 1 to 3 are 33 wide. Entries 0 and 5 are never read by the loop.
    const int narrow = fm.horizontalAdvance(u("预备")) + 9;
    const int elapsed = fm.horizontalAdvance(u("累计采样时间")) + 9;
    const int expected[] = {-1, narrow, narrow, narrow, elapsed, -1};
    for (int i = 1; i <= 4; ++i) {
        // Width, minimum and maximum all equal the expected value, so these panels are fixed in
        // size.
        QCOMPARE(p.form->panel(i)->width(), expected[i]);
        QCOMPARE(p.form->panel(i)->minimumWidth(), expected[i]);
        QCOMPARE(p.form->panel(i)->maximumWidth(), expected[i]);
    }
    // The notice panel takes the rest.
    QVERIFY(p.form->panel(5)->width() > elapsed);
    p.form->hide();
}

void FormMainTest::startUpFillsPanelsAndEventLog() {
    Program p;
    // create alone fills panels 1, 3 and 4 and gives panel 0 some text.
    p.controller->create();
    QCOMPARE(p.panel(1), u("预备"));
    QCOMPARE(p.panel(3), u("脱机"));
    QCOMPARE(p.panel(4), u("累计采样时间"));
    QVERIFY(!p.panel(0).isEmpty());
    // The housekeeping tick writes the log; its first line is the name and version and no carriage
    // return may remain.
    p.controller->onTimer2();
    const QStringList log = p.form->memo()->toPlainText().split('\n');
    QCOMPARE(log.first(), u("网络录波器/示波器 2.1版本。"));
    QVERIFY(p.form->memo()->toPlainText().contains(u("记录示波器运行于")));
    QVERIFY(!p.form->memo()->toPlainText().contains('\r'));
}

void FormMainTest::eventLogTurnsCrLfIntoLineFeeds_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u("a") << u("b") << u("a\nb");
    QTest::newRow("CR LF inside") << u("a\r\nb") << u("c") << u("a\nb\nc");
    QTest::newRow("leading CR LF") << u("a") << u("\r\n启动于:") << u("a\n\n启动于:");
    // An empty log takes its first line without a line break before it.
    QTest::newRow("two CR LF into an empty log") << u("") << u("\r\n\r\n注：") << u("\n\n注：");
}

void FormMainTest::eventLogTurnsCrLfIntoLineFeeds() {
    QFETCH(QString, first);
    QFETCH(QString, appended);
    QFETCH(QString, shown);
    Program p;
    // The log is set first, then a line is appended; a non-empty log gets a line feed before the
    // appended text. For "a" plus "\r\n启动于:" that line feed and the converted CR LF give
    // "a\n\n启动于:".
    p.form->setLogText(first.toStdString());
    p.form->appendLog(appended.toStdString());
    QCOMPARE(p.form->memo()->toPlainText(), shown);
}

void FormMainTest::viewPlaceholderSitsAboveTheEventLog() {
    Program p;
    // The splitter is the central widget and stacks three panes from top to bottom.
    QSplitter* s = p.form->viewSplitter();
    QCOMPARE(p.form->centralWidget(), s);
    QCOMPARE(s->orientation(), Qt::Vertical);
    QCOMPARE(s->count(), 3);
    // The view sits with its scroll bars in the upper pane; the text grid
    // takes its place when shown.
    QCOMPARE(s->widget(0)->objectName(), u("PanelView"));
    // The waveform view and the horizontal scroll bar both live in the top pane.
    QCOMPARE(p.form->waveformView()->parentWidget(), s->widget(0));
    QCOMPARE(p.form->waveformView()->objectName(), u("PaintBoxView"));
    QCOMPARE(p.form->scrollBarX()->parentWidget(), s->widget(0));
    QCOMPARE(p.form->scrollBarX()->orientation(), Qt::Horizontal);
    QCOMPARE(p.form->scrollBarChannel()->orientation(), Qt::Vertical);
    QCOMPARE(p.form->scrollBarYOffset()->orientation(), Qt::Vertical);
    QCOMPARE(s->widget(1)->objectName(), u("Panel_Grid"));
    // The text grid pane is hidden at creation.
    QVERIFY(s->widget(1)->isHidden());
    QCOMPARE(s->widget(2)->objectName(), u("Panel_Report"));
    // The event log is the read-only text box in the bottom pane.
    QCOMPARE(p.form->memo()->parentWidget(), s->widget(2));
    QCOMPARE(p.form->memo()->objectName(), u("Memo1"));
    QVERIFY(p.form->memo()->isReadOnly());
}

void FormMainTest::usesTheChineseFont() {
    Program p;
    // Chinese characters come from it; Latin letters and unit signs from the
    // face put before it.
    QVERIFY(p.form->font().families().contains(u("WenQuanYi Micro Hei")));
    // The first menu, a separate popup, carries the family too.
    QVERIFY(p.form->menuBar()->actions().first()->menu()->font().families().contains(u("WenQuanYi Micro Hei")));
}

void FormMainTest::geometryIsPulledOntoTheScreen_data() {
    // Each row is one stored rectangle, from already on screen to off every edge, larger than the
    // screen, and smaller than the minimum size.
    QTest::addColumn<QRect>("stored");  // left, top, width, height
    QTest::newRow("inside") << QRect(100, 100, 500, 400);
    QTest::newRow("far right and below") << QRect(5000, 4000, 500, 400);
    QTest::newRow("left of the screen") << QRect(-900, 50, 500, 400);
    QTest::newRow("larger than the screen") << QRect(0, 0, 9000, 9000);
    QTest::newRow("too small") << QRect(10, 10, 50, 20);
}

void FormMainTest::geometryIsPulledOntoTheScreen() {
    QFETCH(QRect, stored);
    // An empty adjustment is passed so the constructor takes the same path as in other tests.
    Program p({}, [](config::Configuration&) {});
    // The stored geometry is ordered top, left, width, height, unlike QRect.
    p.state->configuration().mainWindow = {stored.top(), stored.left(), stored.width(), stored.height()};
    // A second window is built on the changed state, since the Program's own window read the
    // geometry before it was changed.
    TFormMain form(*p.state, p.bridge);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect g = form.geometry();
    QVERIFY2(screen.contains(g), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
    // 200 is the same minimum passed to fitToScreen below.
    QVERIFY(g.width() >= 200 && g.height() >= 200);
    // The expected rectangle comes from fitToScreen on coordinates made relative to the available
    // screen area and shifted back afterwards. The window must match it exactly, not merely lie
    // inside the screen.
    const config::WindowGeometry fitted = config::fitToScreen(
        {stored.top() - screen.top(), stored.left() - screen.left(), stored.width(), stored.height()},
        screen.width(), screen.height(), 200);
    QCOMPARE(g, QRect(fitted.left + screen.left(), fitted.top + screen.top(), fitted.width, fitted.height));
}

void FormMainTest::closingStoresGeometryAndStopsTheRun() {
    Program p;
    p.startUp();
    p.item("menuStartMovanta")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Recorder);
    // setGeometry takes left, top, width, height; the stored form below puts top first, so (120,
    // 90) becomes {90, 120, ...}.
    p.form->setGeometry(120, 90, 640, 480);
    // Exiting while recording both stops the run and writes the window's geometry into the
    // configuration.
    p.item("menuExit")->trigger();
    QCOMPARE(p.controller->runState(), RunState::Idle);
    const config::WindowGeometry stored = p.state->configuration().mainWindow;
    QCOMPARE(stored, (config::WindowGeometry{90, 120, 640, 480}));
    // The exit saved the settings under the settings root.
    QVERIFY(std::filesystem::exists(p.dir.path() / "root"));
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order; the
// moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
