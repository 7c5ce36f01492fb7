// The program's command line: the recorder's own switches, each accepted only
// in its listed spellings, plus the options of the Linux program.
#pragma once

#include <string>
#include <vector>

namespace movanta::acquisition {

struct CommandLine {
    int variant = 1;          // -F: 0 fault recorder; -R (default): 1 recording oscilloscope
    bool pidOption = false;   // -P on, -A off
    bool signalLibrary = false;  // -S
    bool reset = false;       // -C
    bool configLock = false;  // -L locks, -G unlocks
    int instance = 0;         // -1, -2
    bool regServer = false, unregServer = false, automation = false, embedding = false;

    bool headless = false;
    bool start = false;
    bool quitWhenIdle = false;
    bool help = false;     // --help, -h
    bool version = false;  // --version
    std::string settingsDir;
    int stationPort = 2000;
    int controlPort = 2001;
    /// The first recorder start saves every block continuously to this file
    /// (and backs it up to `backupFile` every `backupMinutes` minutes, 0:
    /// the recorder settings' interval), without the question.
    std::string continuousFile;
    std::string backupFile;
    int backupMinutes = 0;
    /// A record file or a COMTRADE file to show at start-up (the one
    /// argument that is neither a switch nor an option).
    std::string file;
    /// `--import-to RECORD`: keep the import of a COMTRADE `file` there.
    std::string importTo;

    /// Problems with the program's own options (a missing or bad value).
    std::vector<std::string> errors;
};

/// Parses the arguments after the program name; later arguments override
/// earlier ones. Unknown switches ("-x", "/x") are ignored, as the
/// recorder's own switches always were, but not unknown options in the
/// "--name" form: those are this program's, and a mistyped one (say
/// "--setings-dir") would otherwise run on the wrong settings. Any other
/// argument names the file to show; a second one is an error, and so is a
/// file with --headless (there is no window to show it in).
CommandLine parseCommandLine(const std::vector<std::string>& args);

/// What `movanta --help` prints.
std::string usageText();

}  // namespace movanta::acquisition
