// The numeric engine as a child process: octave-cli on a socket pair, one
// command at a time, every command wrapped so that an error inside it never
// ends the session, and every answer read to its end marker.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace movanta::engbridge {

class EngineProcess {
public:
    enum class Reply {
        Ok,     ///< the engine ran the text and is ready for the next one
        Error,  ///< the text raised an error; the engine is still ready
        Lost,   ///< the engine died or did not answer in time; it is closed now
    };

    EngineProcess() = default;
    ~EngineProcess() { stop(); }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    /// Spawns the engine (`$MOVANTA_OCTAVE`, else "octave-cli" on the PATH),
    /// makes its private folder and runs `setup` (trusted source). False when
    /// the engine could not be started or did not answer.
    bool start(std::string_view setup);
    /// Asks the engine to leave, ends it when it does not, removes the folder.
    void stop();
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    /// Evaluates `text` as data: it travels through a file and is run by
    /// eval, so unbalanced brackets or quotes in it cannot upset the session.
    Reply evaluate(std::string_view text);
    /// Runs source this library wrote itself (names checked, paths quoted).
    Reply runTrusted(std::string_view source);

    /// The private folder (mode 0700) for array transfer; empty when stopped.
    const std::filesystem::path& folder() const { return m_folder; }
    /// `path` as an Octave single-quoted string literal.
    static std::string quoted(const std::filesystem::path& path);

    /// How long one command may take before the engine counts as hung:
    /// `$MOVANTA_ENGINE_TIMEOUT` seconds, else 60 s.
    static std::chrono::milliseconds commandTimeout();

private:
    bool sendAll(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
    Reply awaitMarker(std::chrono::steady_clock::time_point deadline);
    void kill();
    void end(bool politely);

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_nonce;
    std::filesystem::path m_folder;
};

}  // namespace movanta::engbridge
