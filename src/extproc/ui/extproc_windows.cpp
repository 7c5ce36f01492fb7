/*
 * Sets up the processing windows once at startup. It loads the bridge library and, when asked, the
 * signal library from the given folders, resolves their entries by name, and creates one spectrum
 * window that both panels share. The engine panel exists only when the bridge entries pass
 * complete(), and the library panel only when the library loaded. Each of the three menu commands
 * holds its window through a QPointer, so a destroyed window turns its command into a no-op.
 */
#include "extproc/ui/extproc_windows.h"

#include <QAction>
#include <QPointer>

#include <memory>

#include "base/dynlib.h"
#include "config/ui/command_registry.h"
#include "config/ui/window_context.h"
#include "extproc/ui/form_processing.h"
#include "extproc/ui/form_spectrum.h"

namespace movanta::extprocui {

void registerExtprocWindows(configui::WindowContext& ctx, configui::CommandRegistry& reg,
                            const std::vector<std::filesystem::path>& folders, bool signalLibrary) {
    // The bridge stays loaded for the program's run; unloading it at the end
    // closes its engine. The signal library goes with the last holder of its
    // entries: the window, after a call still out has returned.
    static base::DynamicLibrary bridge;
    auto signal = std::make_shared<base::DynamicLibrary>();
    EngineEntries e;
    // A failed load leaves e default-constructed, and complete() then decides against the engine
    // window below.
    if (bridge.load("EngMovanta.so", folders)) {
        e.InitialEngine = bridge.function<MovantaInitialEngineFn>("InitialEngine");
        e.CloseEngine = bridge.function<MovantaCloseEngineFn>("CloseEngine");
        e.SendADToMatlab = bridge.function<MovantaSendADToMatlabFn>("SendADToMatlab");
        e.SendOrigADToMatlab = bridge.function<MovantaSendOrigADToMatlabFn>("SendOrigADToMatlab");
        e.SendCmd = bridge.function<MovantaSendCmdFn>("SendCmd");
        e.GetMatlabVarSize = bridge.function<MovantaGetMatlabVarSizeFn>("GetMatlabVarSize");
        e.GetMatlabDoubleVar = bridge.function<MovantaGetMatlabDoubleVarFn>("GetMatlabDoubleVar");
        e.GetMatlabComplexVar = bridge.function<MovantaGetMatlabComplexVarFn>("GetMatlabComplexVar");
    }
    LibraryEntries l;
    // Without signalLibrary no load is tried. When the load fails, the shared pointer is dropped
    // on return and no library window is made.
    const bool withLibrary = signalLibrary && signal->load("SignalPrcs.so", folders);
    if (withLibrary) {
        // Holding the library in the entries ties its lifetime to every copy of them, including
        // the copies captured by posted jobs.
        l.library = signal;
        l.SendADToMatlabArray = signal->function<MovantaSendADToMatlabArrayFn>("SendADToMatlabArray");
        l.SaveAD = signal->function<MovantaSaveADFn>("SaveAD");
        l.CalcPSD = signal->function<MovantaCalcOneFn>("CalcPSD");
        l.CalcPBurg = signal->function<MovantaCalcOneFn>("CalcPBurg");
        l.CalcAutoCorr = signal->function<MovantaCalcOneFn>("CalcAutoCorr");
        l.CalcCPSD = signal->function<MovantaCalcTwoFn>("CalcCPSD");
        l.CalcCohere = signal->function<MovantaCalcTwoFn>("CalcCohere");
        l.CalcTFE = signal->function<MovantaCalcTwoFn>("CalcTFE");
        l.CalcCorr = signal->function<MovantaCalcTwoFn>("CalcCorr");
    }
    QWidget* main = ctx.mainWindow();
    auto spectrum = QPointer<TFormSpectrum>(new TFormSpectrum(ctx, main));
    QPointer<TFormMatEng> eng;
    if (e.complete()) eng = new TFormMatEng(ctx, e, spectrum, main);
    QPointer<TFormMatLib> lib;
    if (withLibrary) lib = new TFormMatLib(ctx, l, spectrum, main);
    // The second callback reports whether the window still exists.
    reg.add(
        "menuMatlabEngine",
        [eng] {
            if (!eng) return;
            eng->show();
            eng->raise();
        },
        [eng] { return !eng.isNull(); });
    reg.add(
        "menuMatlabLib",
        [lib, &ctx] {
            if (!lib) return;
            // Opening the library panel also makes the spectrum menu item visible.
            if (auto* a = ctx.mainWindow()->findChild<QAction*>(QStringLiteral("menuViewSpectrum")))
                a->setVisible(true);
            lib->show();
            lib->raise();
        },
        [lib] { return !lib.isNull(); });
    reg.add("menuViewSpectrum", [spectrum] {
        if (!spectrum) return;
        spectrum->show();
        spectrum->raise();
    });
}

}  // namespace movanta::extprocui
