// The printer port: status bits for a good destination, one that cannot be
// opened, a full one, a pipe to a command and a pipe whose reader is gone.
#include "dos_fixture.h"

#include "platform/dos.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LptPort : public ::testing::Test {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override {
        lpt_end_job();
        ::unsetenv("ZELNOR_LPT1");
    }
    // Sends the bytes; the status after the last one.
    static uint8_t send(const std::string& bytes) {
        uint8_t s = 0;
        for (char c : bytes) s = lpt_send(uint8_t(c));
        return s;
    }
    DosTempDir dir;
};

TEST_F(LptPort, DefaultIsLpt1PrnInTheStartDirectory) {
    dir.write("LPT1.PRN", "old|");
    EXPECT_EQ(lpt_status(), 0x90);
    EXPECT_EQ(send("ab\x1b"), 0x90);
    lpt_end_job();
    EXPECT_EQ(send("c"), 0x90);
    lpt_end_job();
    EXPECT_EQ(dir.read("LPT1.PRN"), "old|ab\x1b" "c");  // appended, never truncated
}

TEST_F(LptPort, StatusBitsPerDestination) {
    struct Case { std::string dest; uint8_t status; uint8_t after_send; };
    const Case cases[] = {
        {dir.host("OUT.PRN"), 0x90, 0x90},
        {dir.host("missing/dir/OUT.PRN"), LPT_IO_ERROR | LPT_SELECTED, LPT_IO_ERROR | LPT_SELECTED},
        {dir.path(), LPT_IO_ERROR | LPT_SELECTED, LPT_IO_ERROR | LPT_SELECTED},  // a directory
        {"/dev/full", 0x90, LPT_OUT_OF_PAPER | LPT_SELECTED},
    };
    for (const Case& c : cases) {
        ::setenv("ZELNOR_LPT1", c.dest.c_str(), 1);
        EXPECT_EQ(lpt_status(), c.status) << c.dest;
        EXPECT_EQ(lpt_send('x'), c.after_send) << c.dest;
        EXPECT_EQ(lpt_status(), c.after_send) << c.dest << " (the failed byte is reported again)";
        lpt_end_job();
    }
    EXPECT_EQ(dir.read("OUT.PRN"), "x");
}

TEST_F(LptPort, FullDiskRecoversOnRetry) {
    ::setenv("ZELNOR_LPT1", "/dev/full", 1);
    EXPECT_EQ(lpt_send('x') & LPT_OUT_OF_PAPER, LPT_OUT_OF_PAPER);
    EXPECT_EQ(lpt_status() & LPT_OUT_OF_PAPER, LPT_OUT_OF_PAPER);
    EXPECT_EQ(lpt_status(), 0x90);  // the next check looks afresh
}

TEST_F(LptPort, PipeGetsTheJobWhenItEnds) {
    const std::string out = dir.host("spool.out");
    ::setenv("ZELNOR_LPT1", ("|cat > '" + out + "'").c_str(), 1);
    EXPECT_EQ(lpt_status(), 0x90);
    EXPECT_EQ(send("label\r\n"), 0x90);
    lpt_end_job();  // closes the pipe and waits for the command
    EXPECT_EQ(dir.read("spool.out"), "label\r\n");
}

TEST_F(LptPort, ClosedPipeIsAnIoError) {
    ::setenv("ZELNOR_LPT1", "|exit 0", 1);
    uint8_t s = 0x90;
    // The command ends at once; writes then fail with EPIPE (never SIGPIPE).
    for (int i = 0; i < 100000 && s == 0x90; ++i) s = lpt_send('x');
    EXPECT_EQ(s, LPT_IO_ERROR | LPT_SELECTED);
}

}  // namespace

// A command that stops reading: once its pipe is full the port says "not
// ready" after a bounded wait instead of holding the program for ever, and a
// retry after the command drains it goes on.
TEST(LptPortPipe, StalledCommandIsNotReadyNotAHang) {
    std::signal(SIGPIPE, SIG_IGN);
    DosTempDir dir;
    const std::string fifo_done = dir.host("go");
    // The command waits for the file "go", then reads everything.
    const std::string cmd = "|while [ ! -e '" + fifo_done + "' ]; do sleep 0.05; done; cat >/dev/null";
    ::setenv("ZELNOR_LPT1", cmd.c_str(), 1);
    uint8_t s = 0x90;
    int sent = 0;
    while (sent < 1 << 20 && (s = lpt_send('x')) == 0x90) ++sent;
    EXPECT_EQ(s & LPT_IO_ERROR, LPT_IO_ERROR) << "after " << sent << " bytes";
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 1 << 20) << "a stalled pipe must not take every byte";
    dir.write("go", "");
    EXPECT_EQ(lpt_status(), s);        // the failed byte's status once more
    EXPECT_EQ(lpt_send('x'), 0x90);    // Retry: the command reads again
    lpt_end_job();
    ::unsetenv("ZELNOR_LPT1");
}

// A FIFO nobody reads yet: the port is not ready (no open that waits for a
// reader), and once a reader comes, Retry prints to it. Run in a child with
// an alarm as the watchdog: a port that blocks is killed by it.
TEST(LptPortFifo, FifoWithoutReaderIsNotReadyNotAHang) {
    std::signal(SIGPIPE, SIG_IGN);
    DosTempDir dir;
    const std::string fifo = dir.host("printer");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("ZELNOR_LPT1", fifo.c_str(), 1);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(30);
        int failed = 0;
        if (lpt_status() != (LPT_IO_ERROR | LPT_SELECTED)) failed |= 1;
        if (lpt_send('x') != (LPT_IO_ERROR | LPT_SELECTED)) failed |= 2;
        lpt_status();  // the failed byte's status, once more
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (lpt_status() != 0x90) failed |= 4;
        if (lpt_send('y') != 0x90) failed |= 8;
        char got = 0;
        if (::read(reader, &got, 1) != 1 || got != 'y') failed |= 16;
        lpt_end_job();
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::unsetenv("ZELNOR_LPT1");
    ASSERT_FALSE(WIFSIGNALED(status)) << "the port blocked (signal " << WTERMSIG(status) << ")";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): " << WEXITSTATUS(status);
}
