/*
 * Turns the argument list into a CommandLine in one left-to-right pass, collecting problems in its
 * errors list instead of stopping. Each argument runs through an if-chain whose order settles
 * overlaps: first the letter switches and -1/-2, then the automation words and the --options.
 * After them come the catch-alls: unknown --options, ignored dash or two-character slash switches,
 * and finally the single file argument. Options that take a value consume the next argument. After
 * the pass, cross-checks reject combinations such as --backup without --continuous.
 */
#include "acquisition/command_line.h"

#include <cctype>
#include <string>

#include "base/numbers.h"

namespace movanta::acquisition {

namespace {

/// "-X", "-x", "/X", "/x" for a letter switch.
bool isSwitch(const std::string& arg, char upper) {
    // Only two-character arguments qualify; upper - 'A' + 'a' is the lower-case letter, so
    // isSwitch("/f", 'F') is true while "-FF" is false.
    if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/')) return false;
    return arg[1] == upper || arg[1] == upper - 'A' + 'a';
}

// The leading - or / is optional, so "regserver", "-RegServer" and "/REGSERVER" all match; word
// must be upper case, since each argument character is upper-cased before comparing.
bool isAutomationSwitch(const std::string& arg, const char* word) {
    std::string w = arg;
    if (!w.empty() && (w[0] == '-' || w[0] == '/')) w.erase(0, 1);
    if (w.size() != std::char_traits<char>::length(word)) return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(w[i])) != word[i]) return false;
    return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the following argument by advancing the loop index, so a value is never parsed
        // as an option itself; at the end of the list it records one error and returns an empty
        // string.
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= args.size()) {
                cl.errors.push_back(std::string(name) + " needs a value");
                return {};
            }
            return args[++i];
        };
        // Accepts 0 through 65535 and otherwise keeps the default; a missing value was already
        // reported by value(), so only a non-empty bad value such as "70000" adds an error.
        auto port = [&](const char* name, int& out) {
            const std::string v = value(name);
            const auto n = base::parseInt(v);
            if (n && *n >= 0 && *n < 65536) out = *n;
            else if (!v.empty()) cl.errors.push_back(std::string(name) + ": not a port number: " + v);
        };
        // Order matters: exact spellings like -1, -2, "-h" and the --options are matched before
        // the catch-alls below, which would otherwise ignore them or take them as the file.
        if (isSwitch(a, 'F')) cl.variant = 0;
        else if (isSwitch(a, 'R')) cl.variant = 1;
        else if (isSwitch(a, 'P')) cl.pidOption = true;
        else if (isSwitch(a, 'A')) cl.pidOption = false;
        else if (isSwitch(a, 'S')) cl.signalLibrary = true;
        else if (isSwitch(a, 'C')) cl.reset = true;
        else if (isSwitch(a, 'G')) cl.configLock = false;
        else if (isSwitch(a, 'L')) cl.configLock = true;
        else if (a == "-1" || a == "/1") cl.instance = 1;
        else if (a == "-2" || a == "/2") cl.instance = 2;
        else if (isAutomationSwitch(a, "REGSERVER")) cl.regServer = true;
        else if (isAutomationSwitch(a, "UNREGSERVER")) cl.unregServer = true;
        else if (isAutomationSwitch(a, "AUTOMATION")) cl.automation = true;
        else if (isAutomationSwitch(a, "EMBEDDING")) cl.embedding = true;
        else if (a == "--headless") cl.headless = true;
        else if (a == "--start") cl.start = true;
        else if (a == "--quit-when-idle") cl.quitWhenIdle = true;
        else if (a == "--settings-dir") cl.settingsDir = value("--settings-dir");
        else if (a == "--station-port") port("--station-port", cl.stationPort);
        else if (a == "--control-port") port("--control-port", cl.controlPort);
        else if (a == "--continuous") cl.continuousFile = value("--continuous");
        else if (a == "--backup") cl.backupFile = value("--backup");
        else if (a == "--backup-minutes") {
            // Minutes must be 1..32767, so backupMinutes stays 0, the recorder settings' interval,
            // unless a valid value is given.
            const std::string v = value("--backup-minutes");
            const auto n = base::parseInt(v);
            if (n && *n >= 1 && *n <= 32767) cl.backupMinutes = *n;
            else if (!v.empty()) cl.errors.push_back("--backup-minutes: not a number of minutes (1..32767): " + v);
        }
        else if (a == "--help" || a == "-h") cl.help = true;
        else if (a == "--version") cl.version = true;
        else if (a == "--import-to") cl.importTo = value("--import-to");
        else if (a.size() > 2 && a.compare(0, 2, "--") == 0) cl.errors.push_back("unknown option " + a);
        else if (a.empty() || a[0] == '-' || (a[0] == '/' && a.size() == 2)) continue;  // an unknown switch
        else if (!cl.file.empty()) cl.errors.push_back("more than one file to open: " + cl.file + " and " + a);
        else cl.file = a;
    }
    // A backup belongs to a continuous file.
    if (!cl.backupFile.empty() && cl.continuousFile.empty()) cl.errors.push_back("--backup needs --continuous");
    // These checks run after the loop, so --backup may come before or after --continuous on the
    // line.
    if (cl.backupMinutes > 0 && cl.backupFile.empty()) cl.errors.push_back("--backup-minutes needs --backup");
    // A file argument is refused under --headless, while --import-to requires one.
    if (cl.headless && !cl.file.empty())
        cl.errors.push_back(cl.file + ": a file is shown in the window, and --headless has none "
                                      "(movanta-rec check or movanta-rec import read files without it)");
    if (!cl.importTo.empty() && cl.file.empty()) cl.errors.push_back("--import-to without a COMTRADE file to open");
    return cl;
}

// The switches listed here must be kept in step with parseCommandLine by hand when one is added.
std::string usageText() {
    return "Usage: movanta [options] [FILE]\n"
           "The networked waveform recorder and recording oscilloscope.\n"
           "\n"
           "Recorder switches (also with / and in lower case):\n"
           "  -F, -R             fault recorder, or recording oscilloscope (default)\n"
           "  -1, -2             instance 1 or 2 (settings, driver and title of their own)\n"
           "  -P, -A             PID option on or off\n"
           "  -S                 load the signal-processing library\n"
           "  -C                 reset the settings to the default configuration and end\n"
           "  -L, -G             lock or unlock the configuration\n"
           "  -REGSERVER         write the D-Bus activation file and end\n"
           "  -UNREGSERVER       remove the D-Bus activation file and end\n"
           "\n"
           "Program options:\n"
           "  --headless         no windows: the event log and notices go to standard output\n"
           "  --settings-dir DIR settings root (else $MOVANTA_SETTINGS_DIR, else ~/.config/movanta)\n"
           "  --start            start the recorder once start-up is complete\n"
           "  --quit-when-idle   end the program when a run stops\n"
           "  --station-port N   station data port (default 2000; 0 takes any free port)\n"
           "  --control-port N   remote-control port (default 2001; 0 takes any free port)\n"
           "  --continuous FILE  the first recorder start saves every block to FILE, without\n"
           "                     asking (a relative FILE lies in the current directory)\n"
           "  --backup FILE      with --continuous: back the file up to FILE as it grows\n"
           "  --backup-minutes N the backup interval (default: the recorder settings', 10)\n"
           "  --import-to RECORD keep the import of a COMTRADE FILE as this record file\n"
           "                     (else it goes to a temporary file, removed once shown)\n"
           "  --help, -h         print this text and end\n"
           "  --version          print the version and end\n"
           "\n"
           "FILE, a record file or a COMTRADE file (.cfg with its .dat, or .cff), is shown\n"
           "in the window at start-up with its own configuration, like a history record.\n";
}

}  // namespace movanta::acquisition
