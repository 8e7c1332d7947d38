// The terminal video back end (ncursesw). The page is shown at the top-left of
// the terminal, each cell as its CP437 glyph (Unicode in a UTF-8 locale, ASCII
// stand-ins otherwise) in the 16 PC colours; only cells that changed since the
// last flush are handed to curses, which sends only what differs on the
// terminal. Input is read as raw bytes from standard input and decoded into
// BIOS key words (kbd_decode.cpp); curses never reads the keyboard.
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <ncursesw/curses.h>

#include "platform/dos.h"
#include "platform/kbd_decode.h"
#include "platform/term_info.h"
#include "platform/vid_backend.h"
#include "platform/vid_cp437.h"

// ---- File-local constants and types -----------------------------------------------------

namespace {

constexpr int esc_wait_ms = 25;      // a lone Esc is delivered after this
constexpr int tick_period_ms = 55;   // wait steps, so the clock keeps running
constexpr int paste_gap_ms = 1000;   // a paste whose end mark never came ends after this quiet

// Terminal types that take the bracketed-paste mode (ESC [ ? 2004 h / l) when
// their terminfo entry does not name it (BE / BD).
constexpr const char* paste_terms[] = {"xterm", "tmux", "screen", "rxvt", "alacritty",
                                       "foot", "kitty", "wezterm", "st-", "vte", "konsole"};

enum class Colours { mono, eight, sixteen };

// PC colour number (0-7) -> curses colour.
constexpr short pc_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Terminfo key capabilities and the BIOS words they stand for.
struct TermKey {
    const char* capname;
    uint16_t word;
};
constexpr TermKey terminfo_keys[] = {
    {"kcuu1", 0x4800},  // Up
    {"kcud1", 0x5000},  // Down
    {"kcub1", 0x4B00},  // Left
    {"kcuf1", 0x4D00},  // Right
    {"khome", 0x4700},  // Home
    {"kend", 0x4F00},   // End
    {"kpp", 0x4900},    // PgUp
    {"knp", 0x5100},    // PgDn
    {"kich1", 0x5200},  // Ins
    {"kdch1", 0x5300},  // Del
    {"kcbt", 0x0F00},   // Shift-Tab
    {"kf1", 0x3B00},    {"kf2", 0x3C00}, {"kf3", 0x3D00}, {"kf4", 0x3E00},
    {"kf5", 0x3F00},    {"kf6", 0x4000}, {"kf7", 0x4100}, {"kf8", 0x4200},
    {"kf9", 0x4300},    {"kf10", 0x4400},
};

// Signals after which the terminal must be given back before the process dies.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP};

// Written from the signal handler: only plain bytes and the saved termios.
char restore_bytes[256] = {};
size_t restore_length = 0;
termios saved_termios{};
bool saved_termios_valid = false;
struct sigaction old_actions[NSIG] = {};
bool handler_installed[NSIG] = {};
volatile sig_atomic_t resize_pending = 0;

void on_winch(int) { resize_pending = 1; }

void on_fatal(int sig) {
    if (restore_length) {
        ssize_t ignored = write(STDOUT_FILENO, restore_bytes, restore_length);
        (void)ignored;
    }
    if (saved_termios_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    sigaction(sig, &old_actions[sig], nullptr);
    // A fault repeats when the instruction runs again, now under the old
    // action; the others are raised again.
    if (sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL) raise(sig);
}

int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool same(const VidCell& a, const VidCell& b) { return a.ch == b.ch && a.attr == b.attr; }

// The sequences that turn bracketed paste on and off here ("" where the
// terminal is not known to have it).
void paste_sequences(std::string& on, std::string& off) {
    on = term_string("BE");
    off = term_string("BD");
    if (!on.empty() && !off.empty()) return;
    on.clear();
    off.clear();
    const char* term = std::getenv("TERM");
    for (const char* t : paste_terms)
        if (term && std::strncmp(term, t, std::strlen(t)) == 0) {
            on = "\x1b[?2004h";
            off = "\x1b[?2004l";
        }
}

// Writes bytes to the terminal past curses (mode changes only).
void send_raw(const std::string& s) {
    std::fflush(stdout);
    for (size_t at = 0; at < s.size();) {
        const ssize_t n = write(STDOUT_FILENO, s.data() + at, s.size() - at);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) at += size_t(n);
    }
}

// ---- The back end ----------------------------------------------------------------------

class TerminalBackend final : public VideoBackend {
public:
    bool check(std::string& message) override;
    int open() override;
    void close() override;
    void flush() override;
    void redraw() override { valid_ = false; force_full_ = true; }
    bool wait_key(int timeout_ms, uint16_t& word, bool take) override;
    void discard_keys() override {
        VideoBackend::discard_keys();
        // A mark of the paste state, in case the discarded keys held one:
        // the rest of a paste stays pasted, and an end is never lost.
        keys_.push_back(pasting_ ? KBD_PASTE_START : KBD_PASTE_END);
    }
    void tone(int frequency_hz, int duration_ms) override;
    void bell() override;
    void sleep(int duration_ms) override;

    void release();
    void reclaim();

private:
    void init_colours();
    void load_keys();
    void install_signals();
    void remove_signals();
    void apply_resize();
    void draw_cell(int col, int row, const VidCell& c);
    void draw_notice();
    bool read_input(int timeout_ms);
    void decode_pending(bool no_more_soon);
    [[noreturn]] void hang_up();

    SCREEN* screen_ = nullptr;
    bool open_ = false;
    bool released_ = false;
    bool utf8_ = false;
    bool console_tone_ = false;
    Colours colours_ = Colours::mono;
    bool black_pair_ = false;  // pair 256 is black on black
    VidCell shown_[VIDEO_COLS * VIDEO_ROWS];
    bool valid_ = false;       // shown_ is what the terminal shows
    bool force_full_ = false;  // repaint every terminal cell (after a child)
    bool shown_blink_ = true;
    bool too_small_ = false;
    int term_cols_ = 0, term_rows_ = 0;
    std::string input_;
    std::deque<uint16_t> keys_;
    std::string paste_on_, paste_off_;
    bool pasting_ = false;      // between the marks of a paste
    int64_t last_input_ms_ = 0;
};

TerminalBackend backend;

void console_release() { backend.release(); }
void console_reclaim() { backend.reclaim(); }
void close_at_exit() { backend.close(); }

bool TerminalBackend::check(std::string& message) {
    message.clear();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        message = "Zelnor needs a terminal: standard input or output is not a terminal.";
        return false;
    }
    std::string why;
    if (!term_usable(std::getenv("TERM"), why)) {
        message = "Zelnor cannot use the terminal type: " + why + ".";
        return false;
    }
    return true;
}

int TerminalBackend::open() {
    if (open_) return video_state().mode;
    std::string message;
    if (!check(message)) return -1;
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    saved_termios_valid = tcgetattr(STDIN_FILENO, &saved_termios) == 0;
    struct sigaction sa{};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);  // before curses, so curses keeps its hands off
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) return -1;
    set_term(screen_);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // always finish an update, even with keys waiting
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= ~tcflag_t(IXON | IXOFF | ICRNL | INLCR | ISTRIP);
        t.c_lflag &= ~tcflag_t(ISIG | IEXTEN | ICANON | ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    def_prog_mode();
    init_colours();
    load_keys();
    int kb_type = 0;
    console_tone_ = ioctl(STDOUT_FILENO, KDGKBTYPE, &kb_type) == 0;
    paste_sequences(paste_on_, paste_off_);
    send_raw(paste_on_);
    pasting_ = false;
    const std::string restore =
        paste_off_ + term_string("rmcup") + term_string("sgr0") + term_string("cnorm");
    restore_length = std::min(restore.size(), sizeof restore_bytes);
    std::memcpy(restore_bytes, restore.data(), restore_length);
    install_signals();
    open_ = true;
    released_ = false;
    valid_ = false;
    force_full_ = true;
    resize_pending = 1;
    // Given back on a normal return from main and on dos_exit (QUIT, Abort,
    // a termination request).
    static bool at_exit_registered = false;
    if (!at_exit_registered) {
        std::atexit(close_at_exit);
        dos_add_exit_hook(close_at_exit);
    }
    at_exit_registered = true;
    video_console_hooks(console_release, console_reclaim);
    return colours_ == Colours::mono ? 7 : 3;
}

// Colour pairs (none with NO_COLOR set: the monochrome mode): pair fg + 16 x bg (16 colours) or (fg & 7) + 8 x (bg & 7)
// (8 colours, bright foregrounds bold). Pair 0 is the terminal's own default
// pair; black on black takes pair 256 where the terminal has it, else such a
// cell is drawn as a blank on black (which looks the same).
void TerminalBackend::init_colours() {
    colours_ = Colours::mono;
    // NO_COLOR (any non-empty value) asks every program for no colour at all.
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color && *no_color) return;
    if (!has_colors() || start_color() != OK || COLORS < 8) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
        colours_ = Colours::sixteen;
        for (int p = 1; p < 256; ++p)
            init_pair(short(p), short(pc_to_curses[p & 7] + (p & 8)),
                      short(pc_to_curses[(p >> 4) & 7] + ((p >> 4) & 8)));
        black_pair_ = COLOR_PAIRS > 256 && init_pair(256, COLOR_BLACK, COLOR_BLACK) == OK;
    } else if (COLOR_PAIRS >= 64) {
        colours_ = Colours::eight;
        for (int p = 1; p < 64; ++p) init_pair(short(p), pc_to_curses[p & 7], pc_to_curses[p >> 3]);
    }
}

void TerminalBackend::load_keys() {
    kbd_clear_terminal_keys();
    for (const TermKey& k : terminfo_keys) {
        const std::string s = term_string(k.capname);
        if (!s.empty()) kbd_add_terminal_key(s.c_str(), k.word);
    }
}

void TerminalBackend::install_signals() {
    for (int sig : fatal_signals) {
        struct sigaction old{};
        sigaction(sig, nullptr, &old);
        // Handlers installed before the screen started (hang-up and termination
        // as a quit request) stay; only the default action is wrapped.
        if ((sig == SIGTERM || sig == SIGHUP) && old.sa_handler != SIG_DFL) continue;
        struct sigaction sa{};
        sa.sa_handler = on_fatal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        if (sigaction(sig, &sa, &old_actions[sig]) == 0) handler_installed[sig] = true;
    }
}

void TerminalBackend::remove_signals() {
    for (int sig : fatal_signals)
        if (handler_installed[sig]) {
            sigaction(sig, &old_actions[sig], nullptr);
            handler_installed[sig] = false;
        }
}

void TerminalBackend::close() {
    if (!open_) return;
    open_ = false;
    video_console_hooks(nullptr, nullptr);
    if (!released_) {
        send_raw(paste_off_);
        endwin();
    }
    delscreen(screen_);
    screen_ = nullptr;
    if (saved_termios_valid) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    remove_signals();
    restore_length = 0;
    std::fflush(stdout);
}

void TerminalBackend::release() {
    if (!open_ || released_) return;
    flush();
    send_raw(paste_off_);  // the child program asks for it itself if it wants it
    endwin();
    released_ = true;
}

void TerminalBackend::reclaim() {
    if (!open_ || !released_) return;
    reset_prog_mode();
    send_raw(paste_on_);
    pasting_ = false;
    released_ = false;
    resize_pending = 1;
    redraw();
    flush();
}

void TerminalBackend::apply_resize() {
    if (!resize_pending) return;
    resize_pending = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        resize_term(ws.ws_row, ws.ws_col);
    term_cols_ = COLS;
    term_rows_ = LINES;
    too_small_ = term_cols_ < VIDEO_COLS || term_rows_ < VIDEO_ROWS;
    valid_ = false;
    force_full_ = true;
}

void TerminalBackend::draw_cell(int col, int row, const VidCell& c) {
    const bool blink = video_state().blink;
    const int fg = c.attr & 0x0F;
    const int bg = blink ? (c.attr >> 4) & 7 : c.attr >> 4;
    attr_t attrs = (blink && (c.attr & 0x80)) ? A_BLINK : A_NORMAL;
    short pair = 0;
    bool invisible = false;
    switch (colours_) {
    case Colours::sixteen:
        pair = short(fg + 16 * bg);
        break;
    case Colours::eight:
        pair = short((fg & 7) + 8 * (bg & 7));
        if (fg & 8) attrs |= A_BOLD;
        if (pair == 0 && (fg & 8)) {
            pair = 7;  // dark grey on black: light grey, as near as 8 colours get
            attrs &= ~attr_t(A_BOLD);
        }
        break;
    case Colours::mono:
        // Monochrome attributes: a background means reverse video, the
        // intensity bit bold, 01h underline, black on black nothing.
        if (bg & 7) attrs |= A_REVERSE;
        else if ((fg & 7) == 0) invisible = true;
        else if ((fg & 7) == 1) attrs |= A_UNDERLINE;
        if (fg & 8) attrs |= A_BOLD;
        break;
    }
    if (colours_ != Colours::mono && pair == 0) {
        pair = black_pair_ ? 256 : 7;  // black on black
        invisible = !black_pair_;
    }
    wchar_t text[2] = {L' ', 0};
    if (!invisible) {
        text[0] = utf8_ ? wchar_t(cp437_unicode[c.ch]) : wchar_t(cp437_ascii[c.ch]);
    }
    cchar_t cc{};
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

// The notice of a terminal smaller than the page: the longest of these that
// fits on one line of the terminal as it is, so it is never cut.
void TerminalBackend::draw_notice() {
    char texts[6][96];
    std::snprintf(texts[0], sizeof texts[0],
                  "Please make the terminal at least %d x %d (it is %d x %d).", VIDEO_COLS,
                  VIDEO_ROWS, term_cols_, term_rows_);
    std::snprintf(texts[1], sizeof texts[1], "Please make the terminal at least %d x %d.",
                  VIDEO_COLS, VIDEO_ROWS);
    std::snprintf(texts[2], sizeof texts[2], "Terminal too small: at least %d x %d", VIDEO_COLS,
                  VIDEO_ROWS);
    std::snprintf(texts[3], sizeof texts[3], "Needs %d x %d", VIDEO_COLS, VIDEO_ROWS);
    std::snprintf(texts[4], sizeof texts[4], "%d x %d", VIDEO_COLS, VIDEO_ROWS);
    std::snprintf(texts[5], sizeof texts[5], "%dx%d", VIDEO_COLS, VIDEO_ROWS);
    const char* notice = texts[5];
    for (const char* t : texts)
        if (int(std::strlen(t)) <= term_cols_) {
            notice = t;
            break;
        }
    werase(stdscr);
    clearok(curscr, TRUE);  // nothing of the page stays beside it
    attrset(A_NORMAL);
    mvwaddnstr(stdscr, 0, 0, notice, term_cols_);
    curs_set(0);
    wrefresh(stdscr);
}

void TerminalBackend::flush() {
    if (!open_ || released_) return;
    apply_resize();
    if (too_small_) {
        if (!valid_) draw_notice();
        valid_ = true;
        return;
    }
    const VideoState& s = video_state();
    if (s.blink != shown_blink_) valid_ = false;
    if (force_full_) {
        werase(stdscr);
        clearok(curscr, TRUE);
        force_full_ = false;
    }
    for (int row = 0; row < VIDEO_ROWS; ++row)
        for (int col = 0; col < VIDEO_COLS; ++col) {
            const int i = row * VIDEO_COLS + col;
            if (valid_ && same(shown_[i], s.page[i])) continue;
            draw_cell(col, row, s.page[i]);
            shown_[i] = s.page[i];
        }
    valid_ = true;
    shown_blink_ = s.blink;
    const bool cursor_on = s.cursor_visible && s.cursor_col >= 0 &&
                           s.cursor_col < VIDEO_COLS && s.cursor_row >= 0 &&
                           s.cursor_row < VIDEO_ROWS;
    if (cursor_on) wmove(stdscr, s.cursor_row, s.cursor_col);
    leaveok(stdscr, cursor_on ? FALSE : TRUE);
    curs_set(cursor_on ? 1 : 0);
    wrefresh(stdscr);
}

// ---- Keyboard --------------------------------------------------------------------------

void TerminalBackend::hang_up() {
    // The terminal is gone: end the program as a termination request would.
    dos_exit(1);
}

// Reads what standard input holds, waiting at most timeout_ms; false on timeout.
bool TerminalBackend::read_input(int timeout_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = poll(&p, 1, timeout_ms);
    if (r <= 0) return false;  // timeout, or a signal (a resize) arrived
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
        const int64_t now = now_ms();
        if (pasting_ && now - last_input_ms_ > paste_gap_ms) {
            keys_.push_back(KBD_PASTE_END);  // the end mark was lost
            pasting_ = false;
        }
        last_input_ms_ = now;
        input_.append(buf, size_t(n));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) hang_up();
    return false;
}

void TerminalBackend::decode_pending(bool no_more_soon) {
    while (!input_.empty()) {
        uint16_t word = 0;
        const size_t used = kbd_decode(reinterpret_cast<const uint8_t*>(input_.data()),
                                       input_.size(), no_more_soon, word);
        if (used == 0) return;
        input_.erase(0, used);
        if (word == KBD_PASTE_START) pasting_ = true;
        if (word == KBD_PASTE_END) pasting_ = false;
        if (word) keys_.push_back(word);
    }
}

bool TerminalBackend::wait_key(int timeout_ms, uint16_t& word, bool take) {
    if (!open_) {
        word = 0x011B;
        return take;
    }
    const int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        decode_pending(false);
        if (!input_.empty() && keys_.empty()) {
            // The start of a sequence: the rest follows at once, or it was Esc.
            if (!read_input(esc_wait_ms)) decode_pending(true);
            continue;
        }
        if (!keys_.empty()) {
            word = keys_.front();
            if (take) keys_.pop_front();
            return true;
        }
        if (resize_pending) flush();
        const int64_t left = deadline - now_ms();
        if (left <= 0 && !read_input(0)) return false;
        if (left > 0) read_input(int(left));
    }
}

// ---- Sound and time ------------------------------------------------------------------------

void TerminalBackend::sleep(int duration_ms) {
    const int64_t deadline = now_ms() + duration_ms;
    for (;;) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) return;
        const int step = int(std::min<int64_t>(left, tick_period_ms));
        timespec ts{step / 1000, long(step % 1000) * 1000000};
        nanosleep(&ts, nullptr);
        video_run_tick_hook();
        flush();
    }
}

void TerminalBackend::tone(int frequency_hz, int duration_ms) {
    if (frequency_hz > 0) {
        const long count = 1193180L / frequency_hz;
        const long arg = long(std::min(duration_ms, 0xFFFF)) << 16 | (count & 0xFFFF);
        if (!open_ || !console_tone_ || ioctl(STDOUT_FILENO, KDMKTONE, arg) != 0) bell();
    }
    sleep(duration_ms);
}

void TerminalBackend::bell() {
    if (!open_ || released_) return;
    beep();
}

}  // namespace

VideoBackend* terminal_backend() { return &backend; }
