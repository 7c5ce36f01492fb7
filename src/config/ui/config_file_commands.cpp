#include "config/ui/config_file_commands.h"

#include <QPointer>

#include <memory>

#include "config/save_path.h"
#include "config/ui/command_registry.h"
#include "config/ui/form_dialog.h"
#include "config/ui/form_set_path.h"
#include "config/ui/window_context.h"

namespace movanta::configui {

namespace {

constexpr const char* kConfigFilter = "配置文件 (*.fcg)|*.fcg|所有文件 (*.*)|*.*";
constexpr const char* kGridFilter = "显示顺序文件 (*.grd)|*.grd|所有文件 (*.*)|*.*";

/// Loading replaces the configuration: never during a run, never in the lock.
bool loadConfigAllowed(const WindowContext& ctx) {
    return !ctx.runActive() && !ctx.configLocked();
}

void menuSetSavePathClick(WindowContext& ctx, const std::shared_ptr<QPointer<TFormSetPath>>& form) {
    config::Configuration& cfg = ctx.configuration();
    if (ctx.runActive()) {
        ctx.postNotice(
            config::chooseSavePath(true, cfg.SavePath, std::nullopt, ctx.programDir()).notice);
        return;
    }
    if (!*form) *form = new TFormSetPath(ctx, ctx.mainWindow());
    std::string start = config::withTrailingSlash(cfg.SavePath);
    if (start.size() > 1) start.pop_back();
    (*form)->setDirectory(start);  // a path that is gone leaves the list where it was
    std::optional<std::string> chosen;
    if ((*form)->exec() == QDialog::Accepted) chosen = (*form)->directory();
    // A run may have started while the dialog was open: its records go on
    // into the folder it began with.
    const config::ChooseSavePathResult r =
        config::chooseSavePath(ctx.runActive(), cfg.SavePath, chosen, ctx.programDir());
    ctx.postNotice(r.notice);
    if (r.made) ctx.appendLog(r.made->logLine);
}

}  // namespace

void menuLoadConfigClick(WindowContext& ctx) {
    if (!loadConfigAllowed(ctx)) return;
    const auto path = Prompts::current().openFile(ctx.mainWindow(), "选定要读取的配置文件",
                                                  kConfigFilter, ctx.programDir());
    if (!path) return;
    PromptCommandUi ui(ctx.mainWindow());
    if (!config::loadConfigFileCommand(*path, ctx.configuration(), ctx.borrowed(), ui,
                                       [&ctx] { ctx.borrow(); }, [&ctx] { return loadConfigAllowed(ctx); }))
        return;
    ctx.dropView();
    ctx.saveSettings();  // not while the configuration is borrowed
}

void menuSaveConfigClick(WindowContext& ctx) {
    const auto path = Prompts::current().saveFile(ctx.mainWindow(), "指定要保存的配置文件名",
                                                  kConfigFilter, "FCG", ctx.programDir());
    if (!path) return;
    PromptCommandUi ui(ctx.mainWindow());
    config::saveConfigFileCommand(*path, ctx.configuration(), ctx.loadContext().instance.variant,
                                  ui);
}

void menuGridLoadOrderClick(WindowContext& ctx) {
    const auto path = Prompts::current().openFile(ctx.mainWindow(), "选定要读取的显示顺序文件",
                                                  kGridFilter, ctx.programDir());
    if (!path) return;
    PromptCommandUi ui(ctx.mainWindow());
    const auto order = config::loadGridOrderCommand(*path, ui);
    if (!order) return;
    config::Configuration& cfg = ctx.configuration();
    cfg.gridOrder = *order;
    // Every channel shown keeps a row of its own.
    config::normaliseGridOrder(cfg.gridOrder, cfg.channels.Analog_Num + cfg.channels.SW_Num);
    ctx.rebuildView();
}

void menuGridSaveOrderClick(WindowContext& ctx) {
    const auto path = Prompts::current().saveFile(ctx.mainWindow(), "指定要保存的显示顺序文件名",
                                                  kGridFilter, "GRD", ctx.programDir());
    if (!path) return;
    PromptCommandUi ui(ctx.mainWindow());
    config::saveGridOrderCommand(*path, ctx.configuration().gridOrder, ui);
}

void registerFileCommands(WindowContext& ctx, CommandRegistry& reg) {
    reg.add(
        "menuLoadConfig", [&ctx] { menuLoadConfigClick(ctx); },
        [&ctx] { return loadConfigAllowed(ctx); });
    reg.add("menuSaveConfig", [&ctx] { menuSaveConfigClick(ctx); });
    reg.add("menuGridLoadOrder", [&ctx] { menuGridLoadOrderClick(ctx); });
    reg.add("menuGridSaveOrder", [&ctx] { menuGridSaveOrderClick(ctx); });
    auto form = std::make_shared<QPointer<TFormSetPath>>();
    reg.add("menuSetSavePath", [&ctx, form] { menuSetSavePathClick(ctx, form); });
}

}  // namespace movanta::configui
