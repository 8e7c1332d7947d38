// The title screen: the product's name in block letters, the credits roll and
// the marquee, until a key is pressed.
#include <string>

#include "screen/screen.h"
#include "shell/shell_internal.h"

// ---- Public data ----------------------------------------------------------------------

// A steady pace a person can follow: one step of the animation, one credit line.
int title_step_ms = 60;
int title_line_ms = 110;

// ---- File-local types and constants ---------------------------------------------------

namespace {

constexpr int kLetters = 6;
constexpr int kSteps = 24;                 // animation steps between key tests
constexpr int kMarqueeRow = 4;
constexpr int kMarqueeLeft = 15;
constexpr int kMarqueeRight = 65;
constexpr int kRollRow = 22;

// The six letters, four rows of eight cells each: '#' full block (DBh), '_'
// lower half (DCh), '^' upper half (DFh).
constexpr const char* kGlyphs[kLetters][4] = {
    {"########", "    _#^ ", " _#^    ", "########"},  // Z
    {"###^^^^^", "###___  ", "###     ", "###_____"},  // E
    {"###     ", "###     ", "###     ", "###_____"},  // L
    {"##_   ##", "##^#_ ##", "##  ^###", "##    ##"},  // N
    {"_##^^##_", "##    ##", "##    ##", "^##__##^"},  // O
    {"##^^^##_", "##___##^", "##  ^#_ ", "##    ##"},  // R
};
constexpr int kLetterCol[kLetters] = {5, 17, 29, 41, 53, 65};
constexpr int kLetterRow[kLetters] = {4, 6, 5, 7, 5, 4};

constexpr const char* kMarquee =
    "Zelnor   Ver 3.02   Floppy disk Labeling and Cataloging System.          ";

// One line of the credits roll; null text: the rule of 65 horizontal lines.
struct Credit {
    const char* text;
    const uint8_t* fg;
};
const Credit kCredits[] = {
    {nullptr, &WHITE},     {nullptr, &LIGHTCYAN}, {nullptr, &DARKGRAY},
    {nullptr, &LIGHTCYAN}, {nullptr, &DARKGRAY},  {nullptr, &LIGHTCYAN},
    {nullptr, &DARKGRAY},  {nullptr, &LIGHTCYAN}, {nullptr, &WHITE},
    {"Floppy disk Labeling and Cataloging System", &LIGHTGREEN},
    {"", &YELLOW},
    {"Reads each diskette's label, space and directory,", &YELLOW},
    {"keeps them in its own indexed catalogue,", &YELLOW},
    {"prints labels and index reports.", &YELLOW},
    {"", &YELLOW},
    {nullptr, &WHITE},
    {"Written for the PC text screen, at home on Linux terminals", &LIGHTGREEN},
    {nullptr, &LIGHTCYAN},
    {"Zelnor  Ver 3.02", &LIGHTCYAN},  // stays on row 22
};

FrameSpec letter_frames[kLetters];
ColorPair letter_colors[kLetters];
FrameSpec title_frame;
ColorPair title_colors;

struct TitleWindows {
    Window* title = nullptr;
    Window* letters[kLetters] = {};
};

// ---- File-local functions -----------------------------------------------------------

uint8_t glyph_byte(char c)
{
    switch (c) {
    case '#': return 0xDB;
    case '_': return 0xDC;
    case '^': return 0xDF;
    default: return ' ';
    }
}

void free_title(TitleWindows& t)
{
    for (Window*& w : t.letters)
        win_free(w);
    win_free(t.title);
}

bool build_title(TitleWindows& t)
{
    for (int j = 0; j < kLetters; ++j) {
        if (win_create(t.letters[j], 10, 6) < 0)
            return false;
        Window* w = t.letters[j];
        win_border(w, &letter_frames[j], ' ', ' ', LIGHTCYAN, LIGHTCYAN);
        win_clear(w, &letter_colors[j], LIGHTRED, LIGHTCYAN, -1);
        for (int r = 0; r < 4; ++r) {
            std::string row;
            for (const char* p = kGlyphs[j][r]; *p; ++p)
                row += static_cast<char>(glyph_byte(*p));
            win_print(w, 1, 1 + r, LIGHTRED, LIGHTCYAN, row.c_str());
        }
    }
    if (win_create(t.title, 79, 24) < 0)
        return false;
    win_border(t.title, &title_frame, 'S', 'S', LIGHTCYAN, BLACK);
    win_clear(t.title, &title_colors, LIGHTRED, BLACK, -1);
    return true;
}

void roll_credits(Window* title)
{
    const std::string rule(65, '\xC4');
    const int count = static_cast<int>(sizeof kCredits / sizeof kCredits[0]);
    for (int i = 0; i < count; ++i) {
        const Credit& c = kCredits[i];
        win_print(title, -1, kRollRow, *c.fg, BLACK, c.text ? c.text : rule.c_str());
        delay_ticks(title_line_ms);
        if (i + 1 < count)
            win_scroll(title, 1, LIGHTCYAN, BLACK);
    }
}

// The marquee after `step` steps: the text enters at the right edge and moves
// left one cell a step; cells it has not reached yet stay as they are.
void draw_marquee(Window* title, int step)
{
    const std::string text(kMarquee);
    for (int col = kMarqueeLeft; col <= kMarqueeRight; ++col) {
        const int i = step - (kMarqueeRight - col);
        if (i >= 0)
            win_putc(title, col, kMarqueeRow, YELLOW, BLUE,
                     static_cast<uint8_t>(text[static_cast<size_t>(i) % text.size()]));
    }
}

// One step: marquee, letter colours, a rule row in a changing colour.
void animate_step(TitleWindows& t, int step, int i, int k)
{
    draw_marquee(t.title, step);
    for (int j = 0; j < kLetters; ++j)
        win_colors(t.letters[j], (i + j + k) & 15, LIGHTCYAN);
    const std::string rule(65, '\xC4');
    win_print(t.title, -1, 5 + i % 8, (i + k) & 15, BLACK, rule.c_str());
    delay_ticks(title_step_ms);
}

}  // namespace

// ---- Public functions -----------------------------------------------------------------

bool title_screen()
{
    TitleWindows t;
    if (!build_title(t)) {
        free_title(t);
        return false;
    }
    win_show(t.title, 0, 0, 1);
    for (int j = 0; j < kLetters; ++j)
        win_show(t.letters[j], kLetterCol[j], kLetterRow[j], 1);
    roll_credits(t.title);
    int step = 0;
    for (int k = 0;; ++k) {
        for (int i = 0; i < kSteps; ++i)
            animate_step(t, step++, i, k);
        if (key_poll())
            break;
    }
    key_read();
    win_scroll(t.title, 24, WHITE, BLUE);
    free_title(t);
    return true;
}
