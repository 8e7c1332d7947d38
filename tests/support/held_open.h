// Test support: another program holding files open. A forked child runs
// `hold` (which opens what it holds, through the DOS layer or the engine),
// reports whether that worked, and keeps everything open until the HeldOpen
// is destroyed; then it ends with _exit, closing nothing in order, as a busy
// program that is killed would. Fork only while the test itself holds no
// locked file: a child shares its parent's open files, and their locks.
#pragma once

#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class HeldOpen {
public:
    explicit HeldOpen(const std::function<bool()>& hold) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char ok = hold() ? '1' : '0';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
            char c;
            while (::read(release[0], &c, 1) > 0) {}
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = '0';
        held_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    // Whether the child opened what it was to hold.
    bool held() const { return held_; }
    // Lets the child end and waits for it.
    void release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};
