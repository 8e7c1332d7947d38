// Running programs and the command interpreter. A program file is executed
// itself (posix_spawn); no text of a file name or of typed arguments ever goes
// to a shell as a command line.
//
// Argument words: the argument text is split at blanks and tabs; a double
// quote starts or ends a group in which blanks are kept, the quotes
// themselves are dropped ("a b"c gives the one word a bc, "" an empty word);
// nothing else is special (no backslash escapes, no variables, no globbing).
//
// The child starts in the host directory of the current DOS drive and
// directory when that is a host directory, with the default handling of
// every signal this program ignores or catches, and inherits only the
// terminal (every file of ours is close-on-exec).
//
// A termination or hang-up request while a child runs is passed on: the
// child (and the job it runs in the foreground of the terminal) gets SIGTERM
// and SIGHUP (an interactive shell ignores the first), SIGKILL if it is still
// there after a grace time; then the program ends as it would have.
#include "platform/dos_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>

extern char** environ;

namespace platform {

namespace {

void (*console_release)() = nullptr;
void (*console_reclaim)() = nullptr;

constexpr int kChildPollMs = 50;
constexpr int kChildGraceMs = 3000;  // after the request, before SIGKILL

// The argument text split into words (see the file comment).
std::vector<std::string> split_words(const char* text) {
    std::vector<std::string> words;
    if (!text) return words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

// The DOS error of a failed spawn.
int spawn_error(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return DOSERR_FILE_NOT_FOUND;
    case ENOEXEC: return 11;  // invalid format
    case ENOMEM:
    case E2BIG: return DOSERR_NO_MEMORY;
    default: return DOSERR_ACCESS_DENIED;
    }
}

// The host directory of the current DOS directory, "" when it has none.
std::string current_host_dir() {
    int err = 0;
    const int drive = dos_getdrive();
    DriveBackend* be = dos_drive_backend(drive, err);
    return be ? be->host_path(dos_drive_cwd(drive)) : std::string();
}

// The command interpreter: COMSPEC, else SHELL, else /bin/sh.
std::string interpreter() {
    for (const char* var : {"COMSPEC", "SHELL"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "/bin/sh";
}

// Text on the console (the terminal, while the child has it).
void console_write(const char* text) {
    if (!text) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Waits for one key on the console: the terminal is put in non-canonical
// mode without echo for the one byte, then set back. No terminal: no wait.
void console_wait_key() {
    if (!::isatty(STDIN_FILENO)) return;
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR && !sys_quit_requested()) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

// Sends sig to the child and to the terminal's foreground job when that is
// not ours (a program the child's shell runs).
void signal_child(pid_t pid, int sig) {
    ::kill(pid, sig);
    const pid_t fg = ::isatty(STDIN_FILENO) ? ::tcgetpgrp(STDIN_FILENO) : -1;
    if (fg > 0 && fg != ::getpgrp()) ::killpg(fg, sig);
}

// Takes the terminal back for this program's process group when a child's
// job control left another group in the foreground.
void take_terminal() {
    if (!::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) return;
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Waits for the child to end. The request flag is looked at between short
// sleeps, so a request that comes just before a wait is not missed.
void wait_child(pid_t pid, int& status) {
    int told_ms = -1;  // time since the child was told to end
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (sys_quit_requested() && told_ms < 0) {
            signal_child(pid, SIGTERM);
            signal_child(pid, SIGHUP);
            told_ms = 0;
        } else if (told_ms >= kChildGraceMs) {
            signal_child(pid, SIGKILL);
        }
        timespec ts{0, long(kChildPollMs) * 1000000};
        ::nanosleep(&ts, nullptr);
        if (told_ms >= 0) told_ms += kChildPollMs;
    }
}

}  // namespace

// Runs argv[0] with argv and waits; the exit code, or -1 with dos_error.
int dos_spawn_wait(const std::vector<std::string>& argv, const std::string& dir,
                   const char* banner, const char* pause) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    sigset_t defaults;
    sigset_t empty;
    sigemptyset(&defaults);
    sigemptyset(&empty);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (console_release) console_release();
    console_write(banner);
    pid_t pid = -1;
    // Only an interpreter named without a directory is looked up in PATH.
    const bool search = argv[0].find('/') == std::string::npos;
    const int e = search ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                         : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    int status = 0;
    if (e == 0) {
        wait_child(pid, status);
        take_terminal();
    }
    if (e == 0 && pause && !sys_quit_requested()) {
        console_write(pause);
        console_wait_key();
    }
    if (console_reclaim) console_reclaim();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (e != 0) return dos_fail(spawn_error(e));
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace platform

using namespace platform;

void dos_set_console_hooks(void (*release)(), void (*reclaim)()) {
    console_release = release;
    console_reclaim = reclaim;
}

int dos_exec(const char* program, const char* args, const char* banner, const char* pause) {
    DosResolved r;
    int err = dos_resolve(program, false, r);
    if (err == 0 && (r.trailing_sep || !r.named)) err = DOSERR_FILE_NOT_FOUND;
    if (err) return dos_fail(err);
    DirItem item;
    std::string host;
    err = dos_crit_run(r.drive, false, [&] {
        int res = r.backend->check_ready();
        if (res == 0) res = r.backend->find(r.path, item);
        return res;
    });
    if (err == 0 && (item.attrib & DOSATTR_DIRECTORY)) err = DOSERR_ACCESS_DENIED;
    if (err == 0 && (host = r.backend->host_path(r.path)).empty()) err = DOSERR_ACCESS_DENIED;
    if (err) return dos_fail(err);
    std::vector<std::string> argv;
    const std::string& name = r.path.back();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".BAT") == 0) argv.push_back(interpreter());
    argv.push_back(host);
    for (std::string& w : split_words(args)) argv.push_back(std::move(w));
    return dos_spawn_wait(argv, current_host_dir(), banner, pause);
}

int dos_shell(const char* banner) {
    return dos_spawn_wait({interpreter()}, current_host_dir(), banner);
}
