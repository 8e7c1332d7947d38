// Forked runs of the workload (see rel_run_in_child). The tests need a
// process of their own per run so that a killed or failed run cannot leave
// engine state behind for the next one, as a real restart would not.
#include "workload.h"

#include "dbengine/db.h"
#include "platform/dos.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int report_fd = -1;

void send(const std::string& line) {
    const std::string l = line + "\n";
    size_t at = 0;
    while (at < l.size()) {
        const ssize_t n = ::write(report_fd, l.data() + at, l.size() - at);
        if (n <= 0) return;
        at += size_t(n);
    }
}

void on_step(int done) { send("D " + std::to_string(done)); }

std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

}  // namespace

RelChild rel_run_in_child(const char* name, void (*arm)(long n), long n) {
    std::fflush(nullptr);
    int fds[2];
    RelChild out;
    if (::pipe(fds) != 0) {
        out.progress.failure = "pipe failed";
        return out;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        report_fd = fds[1];
        dos_init_drives();
        db_init(22, 512);
        arm(n);
        const RelProgress p = rel_run(name, on_step);
        if (p.created) send("C");
        if (p.unreported) send("U " + one_line(p.unreported_what));
        if (!p.failure.empty()) send("F " + std::to_string(p.in_flight) + " " + one_line(p.failure));
        if (p.closed) send("X");
        send("H " + std::to_string(dos_fault_hits()));
        db_shutdown();  // the program's exit hook, the fault still armed
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got <= 0) break;
        text.append(buf, size_t(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    RelProgress& p = out.progress;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line cut off by the kill
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        switch (line[0]) {
        case 'C': p.created = 1; break;
        case 'D': p.done = std::atoi(line.c_str() + 2); p.created = 1; break;
        case 'U': p.unreported = true; p.unreported_what = line.substr(2); break;
        case 'F': {
            p.in_flight = std::atoi(line.c_str() + 2);
            const size_t sp = line.find(' ', 2);
            p.failure = sp == std::string::npos ? "?" : line.substr(sp + 1);
            break;
        }
        case 'X': p.closed = true; break;
        case 'H': out.hits = std::atol(line.c_str() + 2); break;
        default: break;
        }
    }
    if (out.killed && !p.closed && p.in_flight < 0) {
        // Killed inside the operation after the last one reported (or inside
        // the create, or the final close).
        p.in_flight = p.done;
        if (!p.created) p.in_flight = -1;
    }
    return out;
}
