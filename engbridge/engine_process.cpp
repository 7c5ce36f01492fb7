#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>
#include <thread>

extern char** environ;

namespace movanta::engbridge {
namespace {

using Clock = std::chrono::steady_clock;

std::string randomNonce() {
    std::array<unsigned char, 16> bytes{};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool filled = false;
    if (fd >= 0) {
        filled = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
    }
    if (!filled) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string s = "MOVANTA_";
    for (unsigned char b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

// A folder name that can be written into Octave source without surprises.
bool plainPath(const std::string& p) {
    if (p.empty() || p.front() != '/') return false;
    for (char c : p) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '_' || c == '-' || c == '.' || c == '+';
        if (!ok) return false;
    }
    return true;
}

std::filesystem::path makePrivateFolder() {
    std::string base = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && plainPath(t)) base = t;
    std::string templ = base + "/movanta-engine-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        templ = "/tmp/movanta-engine-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) return {};
    }
    ::chmod(templ.c_str(), 0700);  // mkdtemp's mode already; kept explicit
    return templ;
}

bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

}  // namespace

std::chrono::milliseconds EngineProcess::commandTimeout() {
    if (const char* t = std::getenv("MOVANTA_ENGINE_TIMEOUT")) {
        char* end = nullptr;
        double s = std::strtod(t, &end);
        if (end != t && s > 0 && s < 86400) return std::chrono::milliseconds(static_cast<long>(s * 1000));
    }
    return std::chrono::seconds(60);
}

std::string EngineProcess::quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

bool EngineProcess::start(std::string_view setup) {
    if (running()) return true;
    m_folder = makePrivateFolder();
    if (m_folder.empty()) return false;

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        stop();
        return false;
    }
    // One socket carries the engine's standard input, output and error, so a
    // single stream needs draining and nothing can fill up unread.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 2);
    // Nothing of the recorder (sockets, driver descriptors, record files)
    // leaks into the engine.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Its own process group: a Ctrl+C meant for the recorder does not cut a
    // command short, and a hung engine is ended together with its helpers.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::string program = "octave-cli";
    if (const char* p = std::getenv("MOVANTA_OCTAVE"); p && *p) program = p;
    std::array<std::string, 5> args{program, "--norc", "--no-history", "--no-line-editing", "--quiet"};
    std::array<char*, 6> argv{};
    for (size_t i = 0; i < args.size(); ++i) argv[i] = args[i].data();

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        stop();
        return false;
    }
    m_pid = pid;
    m_fd = sv[0];
    m_nonce = randomNonce();
    return runTrusted(setup) != Reply::Lost;
}

void EngineProcess::kill() {
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

void EngineProcess::stop() { end(true); }

void EngineProcess::end(bool politely) {
    if (politely && m_pid > 0 && m_fd >= 0) {
        auto deadline = Clock::now() + std::chrono::seconds(2);
        sendAll("\nexit\n", deadline);
        ::shutdown(m_fd, SHUT_WR);
        // Give it a moment to leave by itself, then end it.
        while (Clock::now() < deadline) {
            pid_t r = ::waitpid(m_pid, nullptr, WNOHANG);
            if (r == m_pid || (r < 0 && errno != EINTR)) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    kill();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        m_folder.clear();
    }
}

bool EngineProcess::sendAll(std::string_view bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) continue;
        // MSG_NOSIGNAL: an engine that died never raises SIGPIPE in the recorder.
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

EngineProcess::Reply EngineProcess::awaitMarker(Clock::time_point deadline) {
    // The engine's output is read and dropped up to the marker; only a tail
    // as long as the marker is kept, so a flood of output costs no memory.
    const std::string marker = "\n" + m_nonce + ":";
    std::string window;
    char buf[8192];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Reply::Lost;
        pollfd p{m_fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Reply::Lost;
        if (r == 0) continue;
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Reply::Lost;  // the engine is gone
        window.append(buf, static_cast<size_t>(n));
        size_t at = window.find(marker);
        if (at != std::string::npos) {
            // The marker is followed by its code and a line feed.
            size_t codeAt = at + marker.size();
            size_t eol = window.find('\n', codeAt);
            while (eol == std::string::npos) {
                auto left2 = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left2.count() <= 0) return Reply::Lost;
                pollfd q{m_fd, POLLIN, 0};
                int rr = ::poll(&q, 1, static_cast<int>(std::min<long long>(left2.count(), 1000)));
                if (rr < 0 && errno != EINTR) return Reply::Lost;
                if (rr <= 0) continue;
                ssize_t m = ::recv(m_fd, buf, sizeof buf, 0);
                if (m <= 0) return Reply::Lost;
                window.append(buf, static_cast<size_t>(m));
                eol = window.find('\n', codeAt);
            }
            return window.compare(codeAt, eol - codeAt, "0") == 0 ? Reply::Ok : Reply::Error;
        }
        if (window.size() > marker.size()) window.erase(0, window.size() - marker.size());
    }
}

EngineProcess::Reply EngineProcess::runTrusted(std::string_view source) {
    if (!running()) return Reply::Lost;
    // builtin(): a command that shadowed fprintf or eval with a variable
    // must not be able to silence the answer.
    std::string wrapped;
    wrapped.reserve(source.size() + 256);
    wrapped += "try\n";
    wrapped += source;
    wrapped += "\nbuiltin('fprintf', 1, '\\n%s:0\\n', '" + m_nonce + "');\n";
    wrapped += "catch\n";
    wrapped += "builtin('fprintf', 1, '\\n%s:1\\n', '" + m_nonce + "');\n";
    wrapped += "end_try_catch\n";
    wrapped += "builtin('fflush', 1);\n";
    auto deadline = Clock::now() + commandTimeout();
    Reply r = sendAll(wrapped, deadline) ? awaitMarker(deadline) : Reply::Lost;
    if (r == Reply::Lost) end(false);  // dead or hung: end it now, so the next start is clean
    return r;
}

EngineProcess::Reply EngineProcess::evaluate(std::string_view text) {
    if (!running()) return Reply::Lost;
    if (!writeFile(m_folder / "command.txt", text)) return Reply::Error;
    std::string src = "__movanta_fid__ = builtin('fopen', " + quoted(m_folder / "command.txt") +
                      ", 'r');\n"
                      "__movanta_cmd__ = builtin('fread', __movanta_fid__, [1, Inf], '*char');\n"
                      "builtin('fclose', __movanta_fid__);\n"
                      "builtin('clear', '__movanta_fid__');\n"
                      "builtin('eval', __movanta_cmd__);";
    Reply r = runTrusted(src);
    // The engine's figures are drawn here: an engine reading commands from a
    // pipe runs no event loop of its own, so a figure a command made would
    // otherwise never appear on the screen.
    if (r != Reply::Lost)
        runTrusted("builtin('clear', '__movanta_cmd__', '__movanta_fid__');\n"
                   "if ~isempty(builtin('get', 0, 'children')), builtin('drawnow'); end");
    return running() ? r : Reply::Lost;
}

}  // namespace movanta::engbridge
