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
bool paste_accepted = false;  // a field is being edited
bool in_paste = false;        // the words read are pasted text
bool last_pasted = false;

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

bool paste_mark(uint16_t word) { return word == KBD_PASTE_START || word == KBD_PASTE_END; }

// Whether a word read now reaches the reader: a mark never does, a pasted
// key only as a field's printable character.
bool wanted(uint16_t word) {
    if (paste_mark(word)) return false;
    if (!in_paste) return true;
    const unsigned ch = word & 0xFF;
    const bool extended = ch == 0 || (ch == 0xE0 && (word >> 8) != 0);
    return paste_accepted && !extended && ch >= 0x20 && ch != 0x7F;
}

// Notes a word taken from the back end: the marks open and close a paste.
void track(uint16_t word) {
    if (word == KBD_PASTE_START) in_paste = true;
    if (word == KBD_PASTE_END) in_paste = false;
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
        if (!b->wait_key(tick_period_ms, word, true)) continue;
        const bool deliver = wanted(word);
        track(word);
        if (deliver) {
            last_pasted = in_paste;
            return word;
        }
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
    // Paste marks and dropped pasted keys are taken here too, so that a poll
    // never reports a key that kbd_read would not return.
    while (b->wait_key(0, word, false)) {
        const bool typed = wanted(word);
        if (typed && (word & 0xFF) != ctrl_c_char) return true;
        b->wait_key(0, word, true);
        track(word);
        if (typed) b->bell();
    }
    return false;
}

void kbd_discard() { current()->discard_keys(); }

void kbd_accept_paste(bool on) { paste_accepted = on; }

bool kbd_last_pasted() { return last_pasted; }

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
