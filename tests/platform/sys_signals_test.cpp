// Signal handling: termination and hang-up only ask to quit; Ctrl-C, quit and
// broken-pipe signals are ignored.
#include "dos_fixture.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Raises sig in a child after installing the handlers: 0 when the child
// lived and its quit flag is as expected, else the child's status.
int raise_in_child(int sig, bool want_quit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        sys_signals_install();
        if (sys_quit_requested()) ::_exit(3);
        ::raise(sig);
        ::_exit(sys_quit_requested() == want_quit ? 0 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(SysSignals, QuitRequestsAndIgnoredSignals) {
    struct Case { int sig; bool quit; };
    const Case cases[] = {
        {SIGTERM, true}, {SIGHUP, true}, {SIGINT, false}, {SIGQUIT, false}, {SIGPIPE, false},
    };
    for (const Case& c : cases) EXPECT_EQ(raise_in_child(c.sig, c.quit), 0) << "signal " << c.sig;
}

TEST(SysSignals, ChildrenGetDefaultSignals) {
    // A program started after the handlers are installed can still be
    // interrupted: an ignored SIGINT would otherwise be inherited by it.
    DosTempDir dir;
    dir.write("INT.EXE", "#!/bin/sh\nkill -INT $$\nexit 0\n", 0755);
    const pid_t pid = ::fork();
    if (pid == 0) {
        sys_signals_install();
        ::_exit(dos_exec("INT.EXE", "") == 128 + SIGINT ? 0 : 5);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
