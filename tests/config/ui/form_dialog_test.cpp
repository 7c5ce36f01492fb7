// What every dialog shares: its place under \FormSize, the OK rules of the
// settings dialogs, the file filters and the command registry.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/ui/command_registry.h"
#include "config/ui/form_dialog.h"
#include "window_test_support.h"

using namespace movanta;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;

class FormDialogTest : public QObject {
    Q_OBJECT
private slots:
    void placeIsKeptUnderFormSizeAndPulledOntoTheScreen();
    void okFollowsTheLockAndTheRunState();
    void fieldsAreNamedByTheirLabels();
    void filtersMatchEitherCase_data();
    void filtersMatchEitherCase();
    void registryRunsOnlyEnabledCommands();
};

void FormDialogTest::placeIsKeptUnderFormSizeAndPulledOntoTheScreen() {
    TestWindowContext ctx;
    {
        configui::TFormDialog d(ctx, "Group");
        QCOMPARE(d.objectName(), QStringLiteral("FormGroup"));
        d.show();
        d.setGeometry(120, 90, 333, 222);
        d.accept();
    }
    const config::WindowGeometry g = config::readFormGeometry(ctx.store(), "Group", {});
    QCOMPARE(g.left, 120);
    QCOMPARE(g.top, 90);
    QCOMPARE(g.width, 333);
    QCOMPARE(g.height, 222);
    {
        configui::TFormDialog again(ctx, "Group");
        again.show();
        QCOMPARE(again.geometry(), QRect(120, 90, 333, 222));
        again.reject();
    }
    // A place far off the screen comes back onto it.
    config::writeFormGeometry(ctx.store(), "Group", {5000, 9000, 300, 200});
    configui::TFormDialog off(ctx, "Group");
    off.show();
    QVERIFY(off.screen()->availableGeometry().intersects(off.geometry()));
    off.reject();
}

void FormDialogTest::okFollowsTheLockAndTheRunState() {
    TestWindowContext ctx;
    struct Case {
        bool lockable, idleOnly, locked, running, enabled;
    };
    const Case cases[] = {
        {true, true, false, false, true},  {true, true, true, false, false},  {true, true, false, true, false},
        {false, true, true, false, true},  {true, false, false, true, true},  {false, false, true, true, true},
    };
    for (const Case& c : cases) {
        ctx.locked = c.locked;
        ctx.running = c.running;
        configui::TFormDialog d(ctx, "Test");
        auto* ok = new QPushButton(QStringLiteral("确定"), &d);
        d.guardOk(ok, c.lockable, c.idleOnly);
        QCOMPARE(ok->isEnabled(), c.enabled);
        QCOMPARE(d.okAllowed(), c.enabled);
        // The state is checked again when the dialog is shown.
        ctx.locked = false;
        ctx.running = false;
        d.show();
        QVERIFY(ok->isEnabled());
        d.reject();
    }
}

void FormDialogTest::fieldsAreNamedByTheirLabels() {
    TestWindowContext ctx;
    configui::TFormDialog d(ctx, "Test");
    auto* edit = new QLineEdit(&d);
    QLabel* label = d.labelFor(edit, QStringLiteral("模拟通道数(&A)："), "LabelAnalog");
    QCOMPARE(label->buddy(), edit);
    QCOMPARE(label->objectName(), QStringLiteral("LabelAnalog"));
    QCOMPARE(edit->accessibleName(), QStringLiteral("模拟通道数(A)"));
}

void FormDialogTest::filtersMatchEitherCase_data() {
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("qt");
    QTest::newRow("record") << QStringLiteral("历史数据文件 (*.DAT)|*.DAT|所有文件 (*.*)|*.*")
                            << QStringLiteral("历史数据文件 (*.dat *.DAT);;所有文件 (*)");
    QTest::newRow("two patterns") << QStringLiteral("配置 (*.fcg;*.grd)|*.fcg;*.grd")
                                  << QStringLiteral("配置 (*.fcg *.FCG *.grd *.GRD)");
}

void FormDialogTest::filtersMatchEitherCase() {
    QFETCH(QString, windows);
    QFETCH(QString, qt);
    QCOMPARE(configui::fileFilter(windows.toStdString()), qt);
}

void FormDialogTest::registryRunsOnlyEnabledCommands() {
    configui::CommandRegistry reg;
    int runs = 0;
    bool allowed = false;
    reg.add("menuA", [&] { ++runs; }, [&] { return allowed; });
    reg.add("menuB", [&] { runs += 10; });
    QVERIFY(reg.has("menuA"));
    QVERIFY(!reg.run("menuC"));
    QVERIFY(reg.run("menuA"));
    QCOMPARE(runs, 0);  // disabled: taken, but nothing runs
    allowed = true;
    QVERIFY(reg.run("menuA"));
    QVERIFY(reg.run("menuB"));
    QCOMPARE(runs, 11);
    QStringList states;
    reg.forEach([&](const std::string& n, bool e) { states << QString::fromStdString(n + (e ? "+" : "-")); });
    QCOMPARE(states, (QStringList{QStringLiteral("menuA+"), QStringLiteral("menuB+")}));
}

QTEST_MAIN(FormDialogTest)
#include "form_dialog_test.moc"
