// The message line at the bottom of the screen, the speaker tones and the bell.
#include <cstring>

#include "screen/scr_internal.h"

// ---- Message line -----------------------------------------------------------------------

void msg_line(const char* text) {
    // Two glyphs, 76 copies of 0xCD at indexes 2 to 77 and two more glyphs fill 80 columns; the
    // last byte ends the string.
    char edge[81];
    edge[0] = char(0xB0);
    edge[1] = char(0xC6);
    std::memset(edge + 2, 0xCD, 76);
    edge[78] = char(0xB5);
    edge[79] = char(0xB0);
    edge[80] = 0;
    char blanks[81];
    std::memset(blanks, ' ', 80);
    blanks[80] = 0;
    scr_print(0, 22, BLUE, WHITE, edge);
    scr_print(0, 23, BLUE, WHITE, blanks);
    scr_print(0, 24, BLUE, WHITE, edge);
    // Comes after the blank row, which would otherwise wipe it; null text leaves the box empty.
    if (text) scr_print(1, 23, BLACK, WHITE, text);
}

// ---- Tones ------------------------------------------------------------------------------

void tone(int frequency, int duration) {
    if (frequency == 0) {
        snd_delay(duration);
        return;
    }
    // The minimum applies to sounding tones only: the 40 ms asked for by beep_error becomes 75.
    if (duration < 75) duration = 75;
    snd_tone(frequency, duration);
}

void delay_ticks(int duration) { snd_delay(duration); }

void beep_attention() { tone(1000, 100); }

void beep_error() {
    tone(800, 40);
    delay_ticks(100);
    tone(400, 90);
}

void beep_bell() { snd_bell(); }
