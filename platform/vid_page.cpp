// The video page and the wait points: key reads, polls, delays and tones go
// through here to the selected back end, with the page flushed and the tick
// hook run while the program waits.
#include <time.h>

#include "platform/dos.h"
#include "platform/vid_backend.h"

// ---- File-local state ---------------------------------------------------------------

namespace {

constexpr int tick_period_ms = 55;  // one BIOS tick, about 18.2 a second
constexpr uint8_t ctrl_c_char = 3;  // the character byte of Ctrl-C (key word 2E03h)

VideoState state;
VideoBackend* backend = nullptr;
bool use_headless = false;
void (*tick_hook)() = nullptr;

VideoBackend* current() {
    if (!backend) backend = use_headless ? headless_backend() : terminal_backend();
    return backend;
}

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t last_flush_ms = 0;  // when the page was last shown through here

void flush(VideoBackend* b) {
    b->flush();
    last_flush_ms = monotonic_ms();
}

}  // namespace

// ---- Internal -----------------------------------------------------------------------

VideoState& video_state() { return state; }

void video_run_tick_hook() {
    if (tick_hook) tick_hook();
}

// A hang-up or termination request ends the program at a wait point, as
// QUIT would: the exit hooks close the databases and give the terminal back.
void leave_if_quit_requested() {
    if (!use_headless && sys_quit_requested()) dos_exit(1);
}

// ---- Page, cursor, blink ----------------------------------------------------------------

void video_use_headless() {
    if (backend && !use_headless) backend->close();
    use_headless = true;
    backend = nullptr;
}

bool video_check(std::string& message) { return current()->check(message); }

int video_open() {
    for (VidCell& c : state.page) c = VidCell{};
    state.cursor_col = 0;
    state.cursor_row = 0;
    state.cursor_visible = true;
    state.blink = true;
    state.mode = current()->open();
    return state.mode;
}

void video_close() {
    if (backend) backend->close();
}

int video_mode() { return state.mode; }

VidCell* video_text_page() { return state.page; }

void video_flush() { flush(current()); }

void video_flush_every(int interval_ms) {
    if (monotonic_ms() - last_flush_ms >= interval_ms) flush(current());
}

void video_redraw() { current()->redraw(); }

void video_cursor(int col, int row) {
    state.cursor_col = col;
    state.cursor_row = row;
}

void video_cursor_show(bool visible) { state.cursor_visible = visible; }

void video_blink(bool on) { state.blink = on; }

void video_set_tick_hook(void (*hook)()) { tick_hook = hook; }

uint32_t video_ticks() {
    uint32_t t = 0;
    if (use_headless && headless_ticks(t)) return t;
    return bios_ticks();
}

// ---- Wait points ------------------------------------------------------------------------

uint16_t kbd_read() {
    VideoBackend* b = current();
    uint16_t word = 0;
    for (;;) {
        leave_if_quit_requested();
        video_run_tick_hook();
        flush(b);
        if (b->wait_key(tick_period_ms, word, true)) return word;
    }
}

bool kbd_poll() {
    VideoBackend* b = current();
    leave_if_quit_requested();
    video_run_tick_hook();
    flush(b);
    uint16_t word = 0;
    // Ctrl-C is never reported: a caller that saw a key would read it, and
    // the key reader swallows Ctrl-C and waits for a key that may never come.
    while (b->wait_key(0, word, false)) {
        if ((word & 0xFF) != ctrl_c_char) return true;
        b->wait_key(0, word, true);
        b->bell();
    }
    return false;
}

void kbd_discard() { current()->discard_keys(); }

void snd_tone(int frequency_hz, int duration_ms) {
    VideoBackend* b = current();
    flush(b);
    b->tone(frequency_hz, duration_ms < 0 ? 0 : duration_ms);
}

void snd_bell() { current()->bell(); }

void snd_delay(int duration_ms) {
    VideoBackend* b = current();
    leave_if_quit_requested();
    flush(b);
    b->sleep(duration_ms < 0 ? 0 : duration_ms);
}
