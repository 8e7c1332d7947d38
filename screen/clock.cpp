// The on-screen clock: up to three tick callbacks, run at every tick while the
// program waits; the library's clock paints "HH:MM:SS" from the BIOS tick count.
#include <cstdio>
#include <new>

#include "screen/scr_internal.h"

// A fixed table holds the attached clocks, and one video tick hook walks it and calls the callback
// of each. clock_attach fills a slot, installs the hook and runs the callback at once;
// clock_detach empties the slot and removes the hook with the last clock. clock_forget_window only
// cuts the link to a window, so the owner must still detach the clock.
struct Clock {
    Window* window = nullptr;
    int col = 0, row = 0;  // clock position from the window's outer edge
    uint8_t attr = 0;
    int slot = -1;         // tick-callback slot 0..2
    uint32_t attach_ticks = 0;
    ClockCallback callback = nullptr;
};

// ---- File-local state and functions -------------------------------------------------------

namespace {

constexpr int callback_slots = 3;

Clock* callbacks[callback_slots] = {};
bool painting = false;

void paint_clock(Clock* c) {
    if (painting || !c->window) return;  // a tick while painting: the next one paints again
    painting = true;
    char text[9];
    clock_format(video_ticks(), text);
    for (int i = 0; i < 8; ++i)
        if (VidCell* cell = win_cell(c->window, c->col + i, c->row)) {
            cell->ch = uint8_t(text[i]);
            cell->attr = c->attr;
        }
    win_refresh_row(c->window, c->row);
    painting = false;
}

bool any_registered() {
    for (Clock* c : callbacks)
        if (c) return true;
    return false;
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

void clock_format(uint32_t ticks, char out[9]) {
    // An hour is 65543.335 ticks, so the count is scaled by 1000 to stay in integers, in 64 bits
    // because the product can overflow 32. 100000 ticks are 1 hour with 34456665 left, then 31
    // minutes with 592606 left, then 32 seconds: "01:31:32".
    const uint64_t m = uint64_t(ticks) * 1000;
    const uint64_t hours = m / 65543335, r = m % 65543335;
    const uint64_t minutes = r / 1092389;
    const uint64_t seconds = ((r % 1092389) * 1000) / 18206482;
    std::snprintf(out, 9, "%02u:%02u:%02u", unsigned(hours % 100), unsigned(minutes % 100),
                  unsigned(seconds % 100));
}

int clock_attach(Window* win, Clock*& clock, int col, int row, int fg, int bg,
                 ClockCallback callback) {
    // Cleared before the checks, so a full table, a null window or a failed allocation leaves the
    // caller with null.
    clock = nullptr;
    int slot = 0;
    while (slot < callback_slots && callbacks[slot]) ++slot;
    if (slot == callback_slots || !win) return -1;
    Clock* c = new (std::nothrow) Clock;
    if (!c) return -1;
    c->window = win;
    c->col = col;
    c->row = row;
    c->attr = scr_attr(fg, bg);
    c->slot = slot;
    c->attach_ticks = video_ticks();
    c->callback = callback ? callback : paint_clock;
    callbacks[slot] = c;
    video_set_tick_hook(clock_tick);
    clock = c;
    c->callback(c);
    return slot;
}

void clock_detach(Clock*& clock) {
    if (!clock) return;
    if (clock->slot >= 0 && clock->slot < callback_slots && callbacks[clock->slot] == clock)
        callbacks[clock->slot] = nullptr;
    delete clock;
    clock = nullptr;
    if (!any_registered()) video_set_tick_hook(nullptr);
}

void clock_forget_window(Window* win) {
    // A null win matches every clock. paint_clock returns early without a window; another callback
    // must check for that itself.
    for (Clock* c : callbacks)
        if (c && (c->window == win || !win)) c->window = nullptr;
}

void clock_tick() {
    for (Clock* c : callbacks)
        if (c) c->callback(c);
}
