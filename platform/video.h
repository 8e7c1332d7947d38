// The PC text screen, keyboard and speaker over Linux. The screen library
// (screen/screen.h) draws into an in-memory text page of cells (a CP437
// character byte and a PC attribute byte) and reads BIOS key words; one of two
// back ends shows the page and supplies the keys:
//   - the terminal back end (ncursesw): draws the page as Unicode CP437 glyphs
//     in the 16 PC colours, sends only changed cells, and only at wait points
//     (a key read or poll, a delay or tone, a child program about to start,
//     exit); turns terminal input into BIOS key words (US layout);
//   - the headless back end (tests): keeps the page, cursor and attributes in
//     memory where a test reads them, takes keys from a scripted queue and
//     records tones, bells and delays instead of sounding or sleeping them.
// Every function has a harmless default before video_open (the page exists,
// key reads return Esc, nothing is shown).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// ---- The text page ------------------------------------------------------------------

// One cell of the text page, as in PC video memory: character, then attribute
// (foreground + 16 x background, bit 7 blink or bright background).
struct VidCell {
    uint8_t ch = 0x20;
    uint8_t attr = 0x07;
};

inline constexpr int VIDEO_COLS = 80;
inline constexpr int VIDEO_ROWS = 25;

// Makes this process use the headless back end (call before video_open).
// Tests call it once; the program never does.
void video_use_headless();

// Whether the terminal back end can run here: standard input and output are a
// terminal and TERM names a usable terminal type. On false, message holds one
// line for the user (no newline) and nothing has been drawn. Always true for
// the headless back end.
bool video_check(std::string& message);

// Starts the back end and clears the page to blanks in attribute 07h.
// Returns the video mode: 3 (colour) or 7 (monochrome: the terminal has no
// colours), or -1 when the terminal cannot be used (video_check's reasons).
// The terminal back end takes over the terminal (raw mode, no echo, no job
// control or flow control keys, alternate screen) and registers the console
// hooks of platform/dos.h so that a child program gets the terminal.
int video_open();
// Gives the terminal back as it was found (also done at exit and on a fatal
// signal). The page stays readable. Safe to call twice.
void video_close();
// The mode video_open returned (0 before it).
int video_mode();

// The page: VIDEO_COLS x VIDEO_ROWS cells, row-major. Writers store into it
// directly; changes are shown at the next wait point.
VidCell* video_text_page();
// Shows the page's changes now (the wait points call it themselves).
void video_flush();
// Shows the page's changes when they were last shown interval_ms or more ago:
// long work that does not wait calls it at each step of its progress, so
// that its counters reach the terminal while it runs at little cost.
void video_flush_every(int interval_ms);
// Forgets what the terminal shows, so that the next flush redraws every cell.
void video_redraw();

// Hardware cursor: position (screen cell) and visibility.
void video_cursor(int col, int row);
void video_cursor_show(bool visible);
// Attribute bit 7: true makes it blink, false selects bright backgrounds.
void video_blink(bool on);

// The tick hook runs at every wait point and about 18 times a second while
// the program waits for a key or sleeps (the on-screen clock). Null removes it.
void video_set_tick_hook(void (*hook)());
// The BIOS tick count the screen library uses: bios_ticks() of platform/dos.h,
// or the headless back end's own tick count once a test has set it.
uint32_t video_ticks();

// ---- Keyboard ---------------------------------------------------------------------------

// Waits for a key and returns its BIOS key word (scan code x 256 + character).
// Flushes the page and runs the tick hook while waiting. Ctrl-C is a key
// (2E03h), Ctrl-Z (2C1Ah), Ctrl-S, Ctrl-Q likewise.
uint16_t kbd_read();
// True when a key is waiting; never blocks (flushes the page first). A
// waiting Ctrl-C is never reported: it is taken and rings the bell.
bool kbd_poll();
// Drops every key typed so far, so that keys typed during long work do not
// answer the message that follows it. The headless back end drops only the
// keys of its script queued by headless_type_ahead (the others stand for
// answers given when the program asks).
void kbd_discard();

// The key word of a typed character that code page 437 has no glyph for (a
// UTF-8 "€"): no BIOS key has it, so the program can refuse it with a tone.
constexpr uint16_t KBD_NOT_IN_CODE_PAGE = 0xFF00;

// BIOS key word for a character typed on a US keyboard (0 when none).
uint16_t kbd_word_for_char(uint8_t ch);

// Pasted text. The terminal back end asks the terminal for bracketed paste
// (where it has it), and the decoder turns ESC [ 200 ~ and ESC [ 201 ~ around
// pasted text into these two marks, which kbd_read and kbd_poll never return.
// A paste is text, never commands: while a field is edited
// (kbd_accept_paste(true)) its printable characters arrive as keys and its
// other keys (Enter, Tab, Esc, extended keys) are dropped; at any other time
// the whole paste is dropped.
inline constexpr uint16_t KBD_PASTE_START = 0xFD00;  // no BIOS key has scan FDh or FEh
inline constexpr uint16_t KBD_PASTE_END = 0xFE00;
void kbd_accept_paste(bool on);
// Whether the key kbd_read returned last came from a paste.
bool kbd_last_pasted();

// Terminal input decoder, used by the terminal back end and exposed for tests:
// decodes the start of bytes[0..n) into one BIOS key word. Returns the number
// of bytes used (word 0 for a sequence that is no key), or 0 when the bytes so
// far are the start of a longer sequence and more may follow; with
// no_more_soon (the lone-Esc timeout has passed) a partial sequence is taken
// as Esc and the rest decoded afterwards. Knows the xterm / VT / Linux console
// sequences, Esc-prefixed Alt letters and Backspace as 127 or 8; the terminal
// back end adds the sequences terminfo gives for the current terminal.
size_t kbd_decode(const uint8_t* bytes, size_t n, bool no_more_soon, uint16_t& word);
// Convenience for tests: every key word in a byte string (with no_more_soon).
std::vector<uint16_t> kbd_decode_all(std::string_view bytes);

// ---- Sound and time ---------------------------------------------------------------------

// Sounds frequency Hz for duration_ms (0 Hz only waits). On a Linux virtual
// console the speaker sounds through the tone ioctl; elsewhere the terminal
// bell rings and the time is waited. Flushes first; sleeps, never spins.
void snd_tone(int frequency_hz, int duration_ms);
// The console bell (BEL) on the terminal.
void snd_bell();
// Sleeps duration_ms, flushing first and running the tick hook meanwhile.
void snd_delay(int duration_ms);

// ---- Headless back end (tests) ----------------------------------------------------------
//
// A test of a screen starts with
//     video_use_headless(); headless_reset(); vid_init(); scr_capture();
// then queues the keys the screen will read, runs it and checks the page with
// headless_text / headless_attr. win_free_all() (screen.h) between cases.
// Tones, bells and delays take no time; the clock shows the tick count set by
// headless_set_ticks (else bios_ticks(), which dos_fake_clock can freeze).

// Appends key words to the scripted queue that kbd_read takes from.
void headless_push_keys(std::initializer_list<uint16_t> words);
void headless_push_key(uint16_t word);
// Appends one key word per character (kbd_word_for_char, US layout).
void headless_push_text(std::string_view text);
// Appends keys typed while the program was busy: read like the others, but
// kbd_discard drops them while they are at the front of the queue.
void headless_type_ahead(std::string_view text);
// Appends text as a terminal pastes it: the two marks around one key word per
// character, a newline as Enter.
void headless_push_paste(std::string_view text);
// Keys still queued.
size_t headless_keys_left();
// What kbd_read does when the queue is empty: by default it fails loudly (the
// page and the message go to stderr and the process exits with code 99), so
// that a test whose script runs dry never hangs in a key loop. With
// escape = true it returns Esc (011Bh) instead, up to 1000 times in a row,
// then fails as above.
void headless_on_dry(bool escape);

// Row `row` of the page as its CP437 bytes (VIDEO_COLS of them; 0 shown as a
// blank). headless_utf8 gives the same row drawn as Unicode.
std::string headless_text(int row);
std::string headless_utf8(int row);
uint8_t headless_char(int col, int row);
uint8_t headless_attr(int col, int row);
// Cursor cell and visibility as last set.
int headless_cursor_col();
int headless_cursor_row();
bool headless_cursor_visible();
bool headless_blink();

// Recorded events in order: "tone 1000 100", "bell", "delay 100".
// headless_events_clear empties the record.
const std::vector<std::string>& headless_events();
void headless_events_clear();

// The tick count video_ticks returns from now on (headless only).
void headless_set_ticks(uint32_t ticks);
// Runs the tick hook once, as a timer tick at a wait point would.
void headless_tick();
// The mode the next video_open reports: 3 colour (the default) or 7 mono.
void headless_set_mode(int mode);
// Clears the page, keys, events, cursor state and mode (between test cases).
void headless_reset();
