// Signal handling: a hang-up or termination only sets a flag, which the
// program looks at when it next waits; Ctrl-C is a key, so SIGINT and SIGQUIT
// are ignored, and SIGPIPE too (a closed printer pipe is an I/O error).
#include "platform/dos.h"

#include <csignal>

namespace {

volatile sig_atomic_t quit_flag = 0;

void on_quit(int) { quit_flag = 1; }

}  // namespace

void sys_signals_install() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_quit;
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns, so the wait notices
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = SIG_IGN;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
    sigaction(SIGPIPE, &sa, nullptr);
}

bool sys_quit_requested() { return quit_flag != 0; }
