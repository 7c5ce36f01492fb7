// The file named on the command line, shown once the window is up.
#pragma once

#include <string>

namespace movanta::acquisition {
class RunController;
}

namespace movanta::app {

class TFormMain;

/// Shows `file` in the window like a record chosen in the history dialog:
/// a record file as it is, a COMTRADE file imported first (into `importTo`,
/// or a temporary record). Its configuration is borrowed, so that the
/// channels keep their names, units and coefficients; the event log says
/// what was opened and what the import had to say. When nothing can be
/// shown, a message box says why and the window goes on as if no file had
/// been named. Returns whether a record is shown.
bool openAtStart(TFormMain& form, acquisition::RunController& controller, const std::string& file,
                 const std::string& importTo);

}  // namespace movanta::app
