// The printer port LPT1. ZELNOR_LPT1 names the destination: a file or device
// path (bytes appended), or "|" and a command that gets the bytes on its
// standard input. Unset or empty, the bytes go to LPT1.PRN in the start
// directory. The command is the user's own text from the user's own
// environment, so it is run by /bin/sh -c as typed; nothing of the program's
// data ever becomes part of it. Its output goes to /dev/null so that it does
// not draw over the screen.
//
// The destination is opened at the first status check or byte of a job and
// closed by lpt_end_job (a pipe is closed, so that the spooler prints, and its
// command waited for a moment). Nothing waits unbounded: a FIFO without a
// reader is not ready, a full one or a busy device is after a while. Status: 90h while bytes are taken; a destination that
// cannot be opened or written gives the I/O-error bit, a full disk the
// out-of-paper bit. A failed byte's status is reported once more by the next
// status check; the check after that tries the destination afresh, so that
// the program's not-ready dialog can retry. "pdf:PATH" and "pdf|COMMAND"
// keep the job's bytes and write its rendered document at the job's end
// (lpt_pdf.cpp).
#include "platform/dos_internal.h"
#include "platform/lpt_pdf.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr uint8_t kReady = LPT_NOT_BUSY | LPT_SELECTED;
constexpr uint8_t kIoError = LPT_IO_ERROR | LPT_SELECTED;
constexpr uint8_t kPaperOut = LPT_OUT_OF_PAPER | LPT_SELECTED;
constexpr int kJobWaitMs = 2000;

struct Port {
    int fd = -1;
    pid_t pid = -1;        // the command of a pipe
    uint8_t pending = 0;   // status of a failed byte, not yet reported by lpt_status
    bool rendered = false; // pdf: or pdf|: the job is kept and rendered at its end
    std::string job;       // the bytes of a rendered job
    std::string path;      // the file of a pdf:PATH job
};

Port port;

// Starts "/bin/sh -c command" with its standard input on a new pipe.
int open_pipe(const char* command, pid_t& pid) {
    struct sigaction old {};
    sigaction(SIGPIPE, nullptr, &old);
    if (old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);  // EPIPE instead of death
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
    const int e = posix_spawn(&pid, sh, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (e != 0) {
        ::close(fds[1]);
        return -1;
    }
    // Non-blocking, so that a command that stops reading cannot hold the
    // program: lpt_send waits a while for room, then reports the printer
    // not ready (the program's dialog offers Retry).
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    return fds[1];
}

// How long a byte may wait for a pipe's command to take it.
constexpr int kPipeWaitMs = 2000;

// Opens the destination when it is not open; false when it cannot be.
bool port_open() {
    if (port.fd >= 0) return true;
    const char* dest = std::getenv("ZELNOR_LPT1");
    bool to_pipe = false;
    const char* rest = nullptr;
    port.rendered = platform::lpt_pdf_dest(dest, to_pipe, rest);
    if (port.rendered) {
        port.fd = to_pipe ? open_pipe(rest, port.pid) : platform::lpt_pdf_create(rest, port.path);
    } else if (dest && dest[0] == '|') {
        port.fd = open_pipe(dest + 1, port.pid);
    } else {
        const std::string path = dest && *dest ? std::string(dest) : platform::dos_start_dir() + "/LPT1.PRN";
        // Non-blocking: a FIFO nobody reads fails at once (ENXIO) instead of
        // holding the program in open; a slow device or reader is lpt_send's
        // bounded wait, as for a pipe.
        port.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    }
    return port.fd >= 0;
}

// Commands of earlier jobs that were still running when their job ended.
std::vector<pid_t>& running() {
    static std::vector<pid_t> pids;
    return pids;
}

// Reaps the commands of earlier jobs that have ended since.
void reap_finished() {
    auto& pids = running();
    for (size_t i = 0; i < pids.size();) {
        int status = 0;
        const pid_t r = ::waitpid(pids[i], &status, WNOHANG);
        if (r == pids[i] || (r < 0 && errno == ECHILD)) {
            pids.erase(pids.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// Closes the destination. A pipe's command is given a moment to finish (a
// spooler queues the job at once); one that takes longer, such as a command
// feeding a slow device itself, runs on and is reaped later.
void port_close() {
    if (port.fd >= 0 && port.rendered) platform::lpt_pdf_deliver(port.fd, port.path, port.job);
    port.job.clear();
    port.path.clear();
    if (port.fd >= 0) ::close(port.fd);
    port.fd = -1;
    if (port.pid > 0) {
        int status = 0;
        pid_t r = 0;
        for (int waited_ms = 0; waited_ms < kJobWaitMs; waited_ms += 10) {
            r = ::waitpid(port.pid, &status, WNOHANG);
            if (r != 0 && !(r < 0 && errno == EINTR)) break;
            ::usleep(10000);
        }
        if (r == 0) running().push_back(port.pid);
    }
    port.pid = -1;
    reap_finished();
}

}  // namespace

uint8_t lpt_status() {
    if (port.pending) {
        const uint8_t s = port.pending;
        port.pending = 0;
        return s;
    }
    return port_open() ? kReady : kIoError;
}

uint8_t lpt_send(uint8_t byte) {
    if (!port_open()) return kIoError;
    if (port.rendered) {
        port.job.push_back(char(byte));
        return kReady;
    }
    for (;;) {
        const ssize_t r = ::write(port.fd, &byte, 1);
        if (r == 1) return kReady;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{port.fd, POLLOUT, 0};
            if (::poll(&p, 1, kPipeWaitMs) > 0 && (p.revents & POLLOUT)) continue;
            if (p.revents & (POLLERR | POLLHUP)) {
                port.pending = kIoError;
                port_close();
            } else {
                port.pending = kIoError;  // still full: not ready, the byte is sent again on Retry
            }
            return port.pending;
        }
        const bool full = r == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
        port.pending = full ? kPaperOut : kIoError;
        if (!full) port_close();  // a broken pipe or device is opened afresh on retry
        return port.pending;
    }
}

void lpt_end_job() {
    port_close();
    port.pending = 0;
}

bool lpt_renders() {
    bool to_pipe = false;
    const char* rest = nullptr;
    return platform::lpt_pdf_dest(std::getenv("ZELNOR_LPT1"), to_pipe, rest);
}
