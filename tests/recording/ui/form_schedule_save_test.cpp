// The scheduled-saving panel driven as a user drives it: the scheme
// columns, the type cell's cycle, the prompt line, the count field, OK and
// Cancel.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "config/schedule_table.h"
#include "config/ui/command_registry.h"
#include "recording/ui/form_schedule_save.h"
#include "../../config/ui/dialog_input.h"
#include "../../config/ui/window_test_support.h"

using namespace movanta;
using namespace movanta::testing;
using recordingui::TFormScheduleSave;

namespace {

// Turns a UTF-8 literal into a QString so the Chinese labels expected here compare equal to the
// widget text.
QString u(const char* s) { return QString::fromUtf8(s); }

// Joins the cells of column c from top to bottom with single spaces, using an empty string for a
// cell with no item. Column 0 holds the row labels and column n+1 holds scheme n.
QString columnText(QTableWidget* g, int c) {
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) out << (g->item(r, c) ? g->item(r, c)->text() : QString());
    return out.join(u(" "));
}

// Scheme 0 is periodic (type 2, shown as 周期), every 3 seconds, with a backup every 5 minutes. Its
// duration of 3723.25 s shows as 1 h 2 min 3.25 s, because 3600 + 120 + 3.25 = 3723.25. Scheme 1
// is timed (type 1, shown as 定时), with hour -1 and minute 30, which the prompt reads as minute 30
// of every hour.
void setSchemes(TestWindowContext& ctx) {
    config::ScheduleTable t = config::initialScheduleTable();
    t[0].type = 2;
    t[0].hour = 0;
    t[0].minute = 0;
    t[0].second = 3;
    t[0].duration = 3723.25;
    t[0].safeBackup = 1;
    t[0].backupMinutes = 5;
    t[1].type = 1;
    t[1].timeKind = 1;
    t[1].hour = -1;
    t[1].minute = 30;
    t[1].second = 0;
    config::packScheduleTable(t, ctx.cfg.scheduleEntries);
    // The count must match the two schemes set above, because the grid gets one column per scheme.
    ctx.cfg.schedule.NumScheduleSave = 2;
}

}  // namespace

class FormScheduleSaveTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheSchemesAndPrompts();
    void okTakesTheColumnsAndTheMask();
    void cancelChangesNothing();
};

void FormScheduleSaveTest::showsTheSchemesAndPrompts() {
    TestWindowContext ctx(0);
    setSchemes(ctx);
    TFormScheduleSave form(ctx);
    form.prepare();
    form.show();
    QCOMPARE(form.objectName(), u("FormScheduleSave"));
    QCOMPARE(form.windowTitle(), u("定时记录设定面板"));
    auto* grid = child<QTableWidget>(form, "GridSchedule");
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(columnText(grid, 0),
             u("方案编号 保存类型 小时(hr) 分钟(min) 秒(sec) 时间长度(hr) 时间长度(min) 时间长度(sec) 安全备份(0/1) 备份间隔(min)"));
    QCOMPARE(columnText(grid, 1), u("0 周期 0 0 3 1 2 3.25 1 5"));
    QCOMPARE(columnText(grid, 2), u("1 定时 -1 30 0 0 0 1 0 1"));
    QCOMPARE(child<QLineEdit>(form, "EditScheduleNum")->text(), u("2"));

    auto* prompt = child<QLabel>(form, "LabelPrompt");
    // Row 3 is the minute row. Making a cell current in a scheme's column makes the prompt
    // describe that scheme.
    grid->setCurrentCell(3, 1);
    QCOMPARE(prompt->text(), u("方案0: 每过0时0分3秒保存1次(安全备份)"));
    grid->setCurrentCell(3, 2);
    QCOMPARE(prompt->text(), u("方案1: 在每小时的30分0秒时刻保存"));
    // A double click on the type cycles it; the prompt follows.
    doubleClickCell(grid, 1, 2);
    QCOMPARE(grid->item(1, 2)->text(), u("周期"));
    QCOMPARE(prompt->text(), u("方案1: 每过0时30分0秒保存1次"));
    doubleClickCell(grid, 1, 2);
    QCOMPARE(grid->item(1, 2)->text(), u("空"));
    doubleClickCell(grid, 1, 2);
    QCOMPARE(grid->item(1, 2)->text(), u("定时"));

    // The count on leaving: clamped, the grid follows; unreadable keeps it.
    auto* count = child<QLineEdit>(form, "EditScheduleNum");
    // A count of 14 is clamped to 10, so the grid grows to 11 columns. The new scheme 9 shows the
    // values that an empty scheme starts with.
    count->setText(u("14"));
    QMetaObject::invokeMethod(count, "editingFinished");
    QCOMPARE(count->text(), u("10"));
    QCOMPARE(grid->columnCount(), 11);
    QCOMPARE(columnText(grid, 10), u("9 空 0 0 1 0 0 1 0 1"));
    // An unreadable count keeps the grid at 11 columns.
    count->setText(u("x"));
    QMetaObject::invokeMethod(count, "editingFinished");
    QCOMPARE(grid->columnCount(), 11);
    // A count of 3 shrinks the grid to 4 columns.
    count->setText(u("3"));
    QMetaObject::invokeMethod(count, "editingFinished");
    QCOMPARE(grid->columnCount(), 4);
    keepShot(form, u("FormScheduleSave"));
}

void FormScheduleSaveTest::okTakesTheColumnsAndTheMask() {
    TestWindowContext ctx(0);
    setSchemes(ctx);
    TFormScheduleSave form(ctx);
    form.prepare();
    form.show();
    auto* grid = child<QTableWidget>(form, "GridSchedule");
    // In a periodic scheme a negative second reads as 0. With hour, minute and second all 0, the
    // second becomes 1, as t[0].second == 1 checks below.
    typeIntoCell(grid, 4, 1, u("-5"));  // second of a periodic scheme → 0, all 0 → 1
    // A duration of 49 hours becomes 47. With minutes and seconds set to 0 on the next lines, the
    // duration is exactly 47 * 3600 s.
    typeIntoCell(grid, 5, 1, u("49"));  // duration hours → 47
    typeIntoCell(grid, 6, 1, u("0"));
    typeIntoCell(grid, 7, 1, u("0"));
    // An unreadable minute in timed scheme 1 is stored as minute -1 with timeKind 2.
    typeIntoCell(grid, 3, 2, u("x"));   // minute unreadable: every minute
    child<QCheckBox>(form, "CheckBoxMaskSchedule")->click();
    click(form, "ButtonOK");
    QVERIFY(!form.isVisible());
    const config::ScheduleTable t = config::unpackScheduleTable(ctx.cfg.scheduleEntries);
    QCOMPARE(int(t[0].type), 2);
    QCOMPARE(int(t[0].second), 1);
    QCOMPARE(t[0].duration, 47 * 3600.0);
    QCOMPARE(int(t[1].type), 1);
    QCOMPARE(int(t[1].timeKind), 2);
    QCOMPARE(int(t[1].minute), -1);
    QCOMPARE(ctx.cfg.schedule.NumScheduleSave, 2);
    QCOMPARE(ctx.cfg.schedule.idMaskScheduleSave, 1);
    // Shown again, the grid is refilled from the table.
    form.prepare();
    QCOMPARE(columnText(grid, 1), u("0 周期 0 0 1 47 0 0 1 5"));
    QVERIFY(child<QCheckBox>(form, "CheckBoxMaskSchedule")->isChecked());
}

void FormScheduleSaveTest::cancelChangesNothing() {
    TestWindowContext ctx(0);
    setSchemes(ctx);
    // This copy is kept so the check after Cancel can show that no entry was rewritten.
    const auto before = ctx.cfg.scheduleEntries;
    configui::CommandRegistry reg;
    recordingui::registerScheduleSave(ctx, reg);
    // The timer is queued before reg.run and fires once the form is open inside that call. The
    // checks after run only pass if Cancel dropped the 空 typed into scheme 0's type.
    QTimer::singleShot(0, [&] {
        auto* form = ctx.mainWindow()->findChild<TFormScheduleSave*>();
        QVERIFY(form);
        auto* grid = child<QTableWidget>(*form, "GridSchedule");
        grid->item(1, 1)->setText(u("空"));
        click(*form, "ButtonCancel");
    });
    QVERIFY(reg.run("menuScheduleSave"));
    QVERIFY(ctx.cfg.scheduleEntries == before);
    QCOMPARE(ctx.cfg.schedule.NumScheduleSave, 2);
}

// Creates the application and runs the three private slots as test cases.
QTEST_MAIN(FormScheduleSaveTest)
#include "form_schedule_save_test.moc"
