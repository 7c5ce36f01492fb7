// The recorder dialog driven as a user drives it: the block fields and
// their live texts, the continuous-saving group with its file dialogs and
// default names, OK with its message, and the command that opens it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "config/ui/command_registry.h"
#include "config/ui/form_fbuff.h"
#include "dialog_input.h"
#include "window_test_support.h"

using namespace movanta;
using namespace movanta::testing;
using configui::TFormFBuff;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

struct Dialog {
    explicit Dialog(TestWindowContext& ctx) : form(std::make_unique<TFormFBuff>(ctx)) {
        form->prepare();
        form->show();
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(*form, name); }
    QCheckBox* check(const char* name) const { return child<QCheckBox>(*form, name); }
    std::unique_ptr<TFormFBuff> form;
};

}  // namespace

class FormFBuffTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheSettingsInForce();
    void continuousSavingAndItsBackupControls();
    void okTakesTheChoiceAndSaysSo();
    void aRefusedChoiceIsSwitchedOff();
    void startNumIsWrittenOnLeaving();
    void theCommandWaitsForTheRunToEnd();
};

void FormFBuffTest::opensWithTheSettingsInForce() {
    TestWindowContext ctx(0);
    ctx.cfg.card.NumChn = 17;
    ctx.cfg.card.NumSamp = 300;
    ctx.cfg.card.ChnFrq = 1000.0f;
    ctx.cfg.recorder.MaxBlock = 200;
    ctx.cfg.recorder.EndBlock = 0;
    Dialog d(ctx);
    QCOMPARE(d.form->objectName(), u("FormFBuff"));
    QCOMPARE(d.form->windowTitle(), u("录波器缓冲区设置"));
    QCOMPARE(d.edit("EditNumChn")->text(), u("17"));
    QVERIFY(d.edit("EditNumChn")->isReadOnly());
    QCOMPARE(d.edit("EditMaxBlock")->text(), u("200"));
    QVERIFY(d.form->statusText().startsWith(u("实时波形使用内存=1992KB, 等价采样时间=60.00s")));
    QCOMPARE(child<QLabel>(*d.form, "LabelEndBlock")->toolTip(), u("处理无限制"));
    QCOMPARE(d.edit("EditEndBlock")->toolTip(), u("记录此块数时自动停止，0表示不限制"));
    QVERIFY(!d.check("CheckBoxContinuousSave")->isChecked());
    QVERIFY(!d.check("CheckBoxSafeSave")->isEnabled());
    QCOMPARE(d.edit("EditFileName")->text(), u("F001.DAT"));
    // Every field is named for a screen reader.
    for (QLineEdit* e : d.form->findChildren<QLineEdit*>())
        QVERIFY2(!e->accessibleName().isEmpty() || e->property("buddyOf").isValid() ||
                     [&] {
                         for (QLabel* l : d.form->findChildren<QLabel*>())
                             if (l->buddy() == e) return true;
                         return false;
                     }(),
                 qPrintable(e->objectName()));
    // A one-block ring shows the refresh field in place of the block limit.
    typeAndLeave(d.edit("EditMaxBlock"), u("1"));
    QVERIFY(d.edit("EditMovantaDispFrq")->isVisible());
    QVERIFY(!d.edit("EditEndBlock")->isVisible());
    typeAndLeave(d.edit("EditMaxBlock"), u("100"));
    QVERIFY(d.form->statusText().startsWith(u("实时波形内存=1020KB, 等价采样时间=30.00s, 手动记录时间=")));
    QVERIFY(d.edit("EditEndBlock")->isVisible());
    keepShot(*d.form, u("FormFBuff"));
}

void FormFBuffTest::continuousSavingAndItsBackupControls() {
    TestWindowContext ctx(0);
    ctx.cfg.card.NumChn = 17;
    ctx.cfg.card.NumSamp = 300;
    ctx.cfg.card.ChnFrq = 1000.0f;
    ScriptedPrompts prompts;
    Dialog d(ctx);
    d.edit("EditMaxBlock")->setText(u("1"));
    d.edit("EditEndBlock")->setText(u("0"));
    d.check("CheckBoxContinuousSave")->click();
    QCOMPARE(d.edit("EditMaxBlock")->text(), u("10"));
    QCOMPARE(d.edit("EditEndBlock")->text(), u("10"));
    QVERIFY(d.check("CheckBoxSafeSave")->isEnabled());
    typeAndLeave(d.edit("EditEndBlock"), u("1000"));
    QCOMPARE(d.form->statusText(), u(" 连续记录文件大小:10239KB, 等价采样时间：5m0.00s"));

    // The file dialogs, by button and by double click.
    prompts.files = {std::string("/data/G.DAT"), std::string("/data/H.DAT")};
    click(*d.form, "ButtonOpen");
    QCOMPARE(d.edit("EditFileName")->text(), u("/data/G.DAT"));
    d.check("CheckBoxSafeSave")->click();
    QTest::mouseDClick(d.edit("EditSafeSaveFileName"), Qt::LeftButton);
    QCOMPARE(d.edit("EditSafeSaveFileName")->text(), u("/data/H.DAT"));
    QCOMPARE(prompts.titles,
             (std::vector<std::string>{"选定连续记录AD数据文件名", "选定连续记录时备份AD数据文件名"}));
    click(*d.form, "ButtonDefaultBAKFile");
    QCOMPARE(d.edit("EditSafeSaveFileName")->text(), u("/data/G_BAK.DAT"));
    d.edit("EditFileName")->setText(u("K.DAT"));
    QTest::mouseDClick(child<QLabel>(*d.form, "LabelSafeSave"), Qt::LeftButton);
    QCOMPARE(d.edit("EditSafeSaveFileName")->text(), u("K_BAK.DAT"));
    click(*d.form, "ButtonCurTime");
    QVERIFY(QRegularExpression(u("^F\\d{14}\\.DAT$")).match(d.edit("EditFileName")->text()).hasMatch());
    keepShot(*d.form, u("FormFBuff-continuous"));

    // Unchecked: the backup goes off with its controls.
    d.check("CheckBoxContinuousSave")->click();
    QVERIFY(!d.check("CheckBoxSafeSave")->isChecked());
    QVERIFY(!d.check("CheckBoxSafeSave")->isEnabled());
    QVERIFY(!d.edit("EditSafeSaveFileName")->isEnabled());
}

void FormFBuffTest::okTakesTheChoiceAndSaysSo() {
    TestWindowContext ctx(0);
    ScriptedPrompts prompts;
    Dialog d(ctx);
    d.check("CheckBoxContinuousSave")->click();
    typeAndLeave(d.edit("EditEndBlock"), u("500"));
    d.check("CheckBoxSafeSave")->click();
    typeAndLeave(d.edit("EditSafeSaveTime"), u("-3"));
    d.edit("EditFileName")->setText(u("/data/R.DAT"));
    d.edit("EditSafeSaveFileName")->setText(u("/data/R-B.DAT"));
    click(*d.form, "ButtonOK");
    QCOMPARE(prompts.messages, (std::vector<std::string>{"您选择了自动连续存盘功能: 请确保磁盘空间、记录长度等参数适当！"}));
    const config::RecorderSettings& r = ctx.cfg.recorder;
    QCOMPARE(r.idContinuousSave, 1);
    QCOMPARE(r.idSafeSave, 1);
    QCOMPARE(r.SafeSaveTime, 1);
    QCOMPARE(d.edit("EditSafeSaveTime")->text(), u("1"));
    QCOMPARE(r.ContinuousSaveFile, std::string("/data/R.DAT"));
    QCOMPARE(r.SafeSaveFileName, std::string("/data/R-B.DAT"));
    QCOMPARE(r.EndBlock, 500);
    QCOMPARE(ctx.saves, 1);
    QVERIFY(!d.form->isVisible());
}

void FormFBuffTest::aRefusedChoiceIsSwitchedOff() {
    TestWindowContext ctx(0);
    ScriptedPrompts prompts;
    Dialog d(ctx);
    d.check("CheckBoxContinuousSave")->click();
    d.edit("EditEndBlock")->setText(u("0"));
    click(*d.form, "ButtonOK");
    QCOMPARE(prompts.messages,
             (std::vector<std::string>{"您选择了自动连续存盘功能: 由于内存缓冲区块数＝1\n 或处理块上限=0\n而屏蔽自动连续存盘功能！"}));
    QCOMPARE(ctx.cfg.recorder.idContinuousSave, 0);
    QVERIFY(!d.check("CheckBoxContinuousSave")->isChecked());
}

void FormFBuffTest::startNumIsWrittenOnLeaving() {
    TestWindowContext ctx(0);
    Dialog d(ctx);
    d.edit("EditStartNum")->setText(u("77"));
    QMetaObject::invokeMethod(d.edit("EditStartNum"), "editingFinished");
    QCOMPARE(ctx.cfg.recorder.StartNum, 77);
    QVERIFY(ctx.settingsFile().find("\"StartNum\"=dword:0000004d") != std::string::npos);
    d.form->reject();  // Cancel keeps the rest as it was
    QCOMPARE(ctx.cfg.recorder.idContinuousSave, 0);
}

void FormFBuffTest::theCommandWaitsForTheRunToEnd() {
    TestWindowContext ctx(0);
    configui::CommandRegistry reg;
    configui::registerFBuff(ctx, reg);
    ctx.running = true;
    QVERIFY(reg.run("menuMovantaConfig"));
    QVERIFY(ctx.mainWindow()->findChild<TFormFBuff*>() == nullptr);
}

QTEST_MAIN(FormFBuffTest)
#include "form_fbuff_test.moc"
