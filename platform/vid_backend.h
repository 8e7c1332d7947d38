// The interface between the video page (vid_page.cpp) and its two back ends,
// internal to platform/. The page, the cursor and the blink setting live in
// VideoState; a back end shows them and supplies keys, tones and waits.
#pragma once

#include <cstdint>
#include <string>

#include "platform/video.h"

struct VideoState {
    VidCell page[VIDEO_COLS * VIDEO_ROWS];
    int cursor_col = 0;
    int cursor_row = 0;
    bool cursor_visible = true;
    bool blink = true;
    int mode = 0;
};

VideoState& video_state();

// Every method has a harmless meaning before open and after close.
class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    virtual bool check(std::string& message) = 0;
    virtual int open() = 0;    // the video mode (3 or 7), or -1
    virtual void close() = 0;
    virtual void flush() = 0;  // show the page's changes
    virtual void redraw() = 0; // the next flush draws every cell
    // Waits at most timeout_ms (0: only looks) for a key; true and the word
    // when one came. take = false leaves the key queued (a poll).
    virtual bool wait_key(int timeout_ms, uint16_t& word, bool take) = 0;
    // Drops the keys typed so far (at most a bounded number, so that a back
    // end that always has a key cannot keep it busy).
    virtual void discard_keys() {
        uint16_t word = 0;
        for (int i = 0; i < 4096 && wait_key(0, word, true); ++i) {
        }
    }
    virtual void tone(int frequency_hz, int duration_ms) = 0;  // sounds and waits
    virtual void bell() = 0;
    virtual void sleep(int duration_ms) = 0;
};

VideoBackend* terminal_backend();
VideoBackend* headless_backend();

// Runs the tick hook when one is set (the wait points call it).
void video_run_tick_hook();
// Ends the program (dos_exit) when a hang-up or termination signal came.
void leave_if_quit_requested();
// Hands the terminal to a child program and back (dos_exec, dos_shell).
void video_console_hooks(void (*release)(), void (*reclaim)());
// Whether the headless back end has a tick count of its own, and its value.
bool headless_ticks(uint32_t& ticks);
