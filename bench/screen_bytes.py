#!/usr/bin/env python3
"""Bytes the terminal back end writes, measured on a pseudo-terminal.

Runs the screen demo (screen/demo/screen_demo) on an 80 x 25 pseudo-terminal
and counts the bytes written for: the first full drawing, a full redraw (a
resize), one keystroke in a form field, and one move of the menu bar.
Each keystroke is measured several times and the smallest count is reported,
so that a clock tick falling into a window does not count.

Usage: bench/screen_bytes.py BUILD_DIR [TERM]
Goals: <= 64 bytes per field keystroke, <= 400 bytes per menu move.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET_S = 0.25  # output is complete once the terminal has been quiet this long


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def drain(fd, quiet=QUIET_S, limit=5.0):
    """Reads until the output has been quiet for `quiet` seconds."""
    data = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def measure(fd, keys, repeat=5):
    counts = []
    for _ in range(repeat):
        os.write(fd, keys)
        counts.append(len(drain(fd)))
    return min(counts), counts


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    term = sys.argv[2] if len(sys.argv) > 2 else "xterm-256color"
    demo = os.path.join(build, "screen", "demo", "screen_demo")
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update({"TERM": term, "LANG": "C.UTF-8"})
        os.execv(demo, [demo])
    set_size(fd, 80, 25)
    os.kill(pid, signal.SIGWINCH)
    first = len(drain(fd, quiet=0.5))
    set_size(fd, 81, 25)
    os.kill(pid, signal.SIGWINCH)
    drain(fd)
    set_size(fd, 80, 25)
    os.kill(pid, signal.SIGWINCH)
    redraw = len(drain(fd))
    menu, menu_all = measure(fd, b"\x1b[B")  # Down in the menu
    os.write(fd, b"\x1b[H")                  # Home: back to "Windows"
    drain(fd)
    os.write(fd, b"f")                       # the form
    form = len(drain(fd))
    field, field_all = measure(fd, b"x")     # typing into the title field
    back, back_all = measure(fd, b"\x7f")    # Backspace
    print(f"terminal {term}, 80 x 25")
    print(f"first drawing        {first:6d} bytes")
    print(f"full redraw (resize) {redraw:6d} bytes")
    print(f"open the form        {form:6d} bytes")
    print(f"menu move (Down)     {menu:6d} bytes  (goal <= 400; runs {menu_all})")
    print(f"field keystroke      {field:6d} bytes  (goal <= 64; runs {field_all})")
    print(f"field Backspace      {back:6d} bytes  (goal <= 64; runs {back_all})")
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    return 0 if menu <= 400 and field <= 64 and back <= 64 else 1


if __name__ == "__main__":
    sys.exit(main())
