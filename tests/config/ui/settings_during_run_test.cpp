// A run may start while a settings command waits for the user (its prompt's
// event loop serves the automation bus, the control port and the timers).
// The command must then leave the settings alone: the run's buffers were
// made for the settings in force.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "config/config_files.h"
#include "config/config_record.h"
#include "config/ui/command_registry.h"
#include "config/ui/config_windows.h"
#include "config/ui/form_conf_ad.h"
#include "window_test_support.h"

using namespace movanta;
using movanta::testing::ScriptedPrompts;
using movanta::testing::TestWindowContext;

namespace {
/// Prompts under which a run starts while the prompt is open.
struct RunStartsMeanwhile : ScriptedPrompts {
    TestWindowContext* ctx = nullptr;
    std::optional<std::string> openFile(QWidget* p, const std::string& t, const std::string& f,
                                        const std::string& d) override {
        ctx->running = true;
        return ScriptedPrompts::openFile(p, t, f, d);
    }
    bool okCancel(QWidget* p, const std::string& t, const std::string& c) override {
        ctx->running = true;
        return ScriptedPrompts::okCancel(p, t, c);
    }
};
}  // namespace

class SettingsDuringRunTest : public QObject {
    Q_OBJECT
private slots:
    void aConfigurationFileIsNotAppliedOnceARunStarted() {
        TestWindowContext ctx;
        RunStartsMeanwhile prompts;
        prompts.ctx = &ctx;
        configui::CommandRegistry reg;
        configui::registerConfigWindows(ctx, reg);
        config::Configuration other = ctx.cfg;
        other.card.NumSamp = 4096;
        other.card.NumChn = 50;
        const auto path = ctx.folder() / "x.FCG";
        const auto bytes = config::makeConfigFile(config::packConfigRecord(other, 1));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        prompts.files = {path.string()};
        const config::CardSettings before = ctx.cfg.card;
        reg.run("menuLoadConfig");
        QCOMPARE(ctx.cfg.card.NumSamp, before.NumSamp);
        QCOMPARE(ctx.cfg.card.NumChn, before.NumChn);
        QCOMPARE(ctx.drops, 0);
        QVERIFY(!prompts.messages.empty());
        QVERIFY(QString::fromStdString(prompts.messages.back()).contains(QStringLiteral("采样期间不许修改")));
    }

    void theCardDialogAppliesNothingOnceARunStarted() {
        TestWindowContext ctx;
        config::CardCapacity& cap = ctx.loadContextToChange().capacity;
        cap.bound = true;
        cap.channelFrq = [](int32_t n, int32_t f) { return n > 0 ? static_cast<float>(f) / n : 0.0f; };
        ctx.cfg.card.SimulateAD = 0;
        RunStartsMeanwhile prompts;
        prompts.ctx = &ctx;
        configui::TFormConfAD d(ctx);
        d.prepare();
        d.show();
        // Fast blocks: the dialog asks before it applies.
        d.findChild<QLineEdit*>("Edit_NumSamp")->setText("1024");
        d.findChild<QLineEdit*>("Edit_NumChn")->setText("1");
        d.findChild<QLineEdit*>("Edit_FrqSamp")->setText("60000");
        const config::CardSettings before = ctx.cfg.card;
        QTest::mouseClick(d.findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
        QCOMPARE(prompts.questions.size(), std::size_t{1});
        QCOMPARE(ctx.cfg.card.FrqSamp, before.FrqSamp);
        QCOMPARE(ctx.cfg.card.NumSamp, before.NumSamp);
    }
};

QTEST_MAIN(SettingsDuringRunTest)
#include "settings_during_run_test.moc"
