// The headless video back end: the page stays in memory where tests read it,
// keys come from a scripted queue, tones, bells and delays are recorded (and
// take no time), ticks come from a count the test sets.
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/vid_backend.h"
#include "platform/vid_cp437.h"

// ---- File-local state and functions ---------------------------------------------------

namespace {

constexpr int dry_escape_limit = 1000;

// A scripted key; typed_ahead marks one the user typed while the program was
// busy (kbd_discard drops those), the others are answers given when asked.
struct ScriptKey {
    uint16_t word = 0;
    bool typed_ahead = false;
};

// The single instance below outlives each test in a process, so leftover keys, events or ticks
// carry over until headless_reset() clears them.
struct Headless {
    std::deque<ScriptKey> keys;
    std::vector<std::string> events;
    bool dry_escape = false;
    // Counts the substitute keys handed out in a row on an empty queue; a queued key, even one
    // only peeked at, sets it back to 0.
    int dry_reads = 0;
    bool has_ticks = false;
    uint32_t ticks = 0;
    int mode = 3;
};

Headless hl;

int clamp_col(int col) { return col < 0 ? 0 : col >= VIDEO_COLS ? VIDEO_COLS - 1 : col; }
int clamp_row(int row) { return row < 0 ? 0 : row >= VIDEO_ROWS ? VIDEO_ROWS - 1 : row; }

// Coordinates outside the page read the nearest edge cell, so column -1 gives column 0 instead of
// indexing out of bounds.
const VidCell& cell(int col, int row) {
    return video_state().page[clamp_row(row) * VIDEO_COLS + clamp_col(col)];
}

// The script ran dry in a key loop: show where and stop the test program.
[[noreturn]] void fail_dry() {
    std::fprintf(stderr, "headless: the key script ran dry; the screen was:\n");
    for (int r = 0; r < VIDEO_ROWS; ++r)
        std::fprintf(stderr, "|%s|\n", headless_utf8(r).c_str());
    // _Exit runs no destructors or atexit handlers and need not flush streams, so the screen dump
    // is flushed first.
    std::fflush(stderr);
    std::_Exit(99);
}

// Handles code points up to U+FFFF, at most three bytes. U+2588 becomes E2 96 88: 0x2588 >> 12 is
// 2, the middle six bits are 0x16 and the low six are 0x08.
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | u >> 6);
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | u >> 12);
        out += char(0x80 | (u >> 6 & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

class HeadlessBackend final : public VideoBackend {
public:
    bool check(std::string& message) override {
        message.clear();
        return true;
    }
    int open() override { return hl.mode; }
    void close() override {}
    void flush() override {}
    void redraw() override {}
    // The first argument is ignored and nothing ever blocks: an empty queue answers a peek (take
    // false) with false at once. A peek at a queued key leaves it there for the next call.
    bool wait_key(int, uint16_t& word, bool take) override {
        if (hl.keys.empty()) {
            if (!take) return false;
            // Without dry_escape the first take from an empty queue ends the program. With it,
            // 1000 takes in a row get the substitute key and the 1001st ends the program, so a
            // loop that ignores the key cannot run forever.
            if (!hl.dry_escape || ++hl.dry_reads > dry_escape_limit) fail_dry();
            word = 0x011B;
            return true;
        }
        hl.dry_reads = 0;
        word = hl.keys.front().word;
        if (take) hl.keys.pop_front();
        return true;
    }
    // Stops at the first key not typed ahead. With a and b typed ahead, then a scripted y, then c
    // typed ahead, it drops a and b and keeps y and c.
    void discard_keys() override {
        while (!hl.keys.empty() && hl.keys.front().typed_ahead) hl.keys.pop_front();
    }
    void tone(int frequency_hz, int duration_ms) override {
        hl.events.push_back("tone " + std::to_string(frequency_hz) + " " +
                            std::to_string(duration_ms));
    }
    void bell() override { hl.events.push_back("bell"); }
    void sleep(int duration_ms) override {
        hl.events.push_back("delay " + std::to_string(duration_ms));
    }
};

}  // namespace

// ---- Internal ---------------------------------------------------------------------------

VideoBackend* headless_backend() {
    // Built on the first call and kept until exit; callers must not delete it. It has no fields of
    // its own, as its state is in hl.
    static HeadlessBackend backend;
    return &backend;
}

// ticks is written even when the result is false, so the caller must go by the result: a 0 may
// just mean that no count was set.
bool headless_ticks(uint32_t& ticks) {
    ticks = hl.ticks;
    return hl.has_ticks;
}

// ---- Public functions ---------------------------------------------------------------------

void headless_push_keys(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) hl.keys.push_back({w, false});
}

void headless_push_key(uint16_t word) { hl.keys.push_back({word, false}); }

void headless_push_text(std::string_view text) {
    // The cast keeps characters above 0x7F from turning negative where char is signed.
    for (char c : text) hl.keys.push_back({kbd_word_for_char(uint8_t(c)), false});
}

void headless_type_ahead(std::string_view text) {
    for (char c : text) hl.keys.push_back({kbd_word_for_char(uint8_t(c)), true});
}

void headless_push_paste(std::string_view text) {
    hl.keys.push_back({KBD_PASTE_START, false});
    for (char c : text)
        hl.keys.push_back({c == '\n' ? uint16_t(0x1C0D) : kbd_word_for_char(uint8_t(c)), false});
    hl.keys.push_back({KBD_PASTE_END, false});
}

size_t headless_keys_left() { return hl.keys.size(); }

// Restarting the count gives the new setting its full allowance of substitute keys.
void headless_on_dry(bool escape) {
    hl.dry_escape = escape;
    hl.dry_reads = 0;
}

// One raw code page byte per column with no trimming, so an index into the string is a column;
// zero cells read as blanks.
std::string headless_text(int row) {
    std::string out;
    for (int c = 0; c < VIDEO_COLS; ++c) {
        const uint8_t ch = cell(c, row).ch;
        out += ch ? char(ch) : ' ';
    }
    return out;
}

// Characters past 0x7F take two or three bytes, so positions in this string are not columns.
std::string headless_utf8(int row) {
    std::string out;
    for (int c = 0; c < VIDEO_COLS; ++c) append_utf8(out, cp437_unicode[cell(c, row).ch]);
    return out;
}

uint8_t headless_char(int col, int row) { return cell(col, row).ch; }
uint8_t headless_attr(int col, int row) { return cell(col, row).attr; }
int headless_cursor_col() { return video_state().cursor_col; }
int headless_cursor_row() { return video_state().cursor_row; }
bool headless_cursor_visible() { return video_state().cursor_visible; }
bool headless_blink() { return video_state().blink; }

// Refers to the live list: later tones, bells and delays add to it and headless_events_clear()
// empties it. Copy it to keep a snapshot.
const std::vector<std::string>& headless_events() { return hl.events; }
void headless_events_clear() { hl.events.clear(); }

void headless_set_ticks(uint32_t ticks) {
    hl.has_ticks = true;
    hl.ticks = ticks;
}

// Does not advance the count itself; headless_set_ticks() does that.
void headless_tick() { video_run_tick_hook(); }

// Any value but 7 becomes 3. The backend reports it only from open(), so set it before that call.
void headless_set_mode(int mode) { hl.mode = mode == 7 ? 7 : 3; }

void headless_reset() {
    hl.mode = 3;
    hl.keys.clear();
    hl.events.clear();
    hl.dry_escape = false;
    hl.dry_reads = 0;
    hl.has_ticks = false;
    hl.ticks = 0;
    VideoState& s = video_state();
    for (VidCell& c : s.page) c = VidCell{};
    s.cursor_col = 0;
    s.cursor_row = 0;
    s.cursor_visible = true;
    s.blink = true;
}
