// The headless back end's page as text: every CP437 byte drawn as its own
// glyph, and typed glyphs decoded back to their bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen/screen.h"

namespace {

// Draws through the scr_, cursor_ and vid_ calls and reads the result back through the headless_
// ones. The back end is state shared by the whole process, so the fixture frees the windows,
// selects and resets the headless back end, and requires vid_init to give 3 before a test body
// runs. One test sends all 256 byte values through the screen; the other covers attributes,
// cursor, blink and clearing.
class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        win_free_all();
        video_use_headless();
        headless_reset();
        ASSERT_EQ(vid_init(), 3);
    }
};

// UTF-8 characters of a string, one string each.
std::vector<std::string> utf8_chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = s[i];
        // The lead byte gives the length: E2h means 3, so E2 94 80 becomes one string. Well-formed
        // input is assumed.
        const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

TEST_F(Headless, EveryByteHasItsOwnGlyph) {
    std::set<std::string> seen;
    for (int row = 0; row < 4; ++row) {
        // Four rows of 64 cover 0 to 255: row 2, column 5 holds byte 133.
        for (int col = 0; col < 64; ++col) scr_putc(col, row, 7, 0, row * 64 + col);
        const std::vector<std::string> glyphs = utf8_chars(headless_utf8(row));
        ASSERT_EQ(glyphs.size(), 80u) << "row " << row;
        for (int col = 0; col < 64; ++col) {
            const int byte = row * 64 + col;
            const std::string& g = glyphs[size_t(col)];
            // These three all show as a blank, so they would collide in the set.
            if (byte == 0 || byte == 0x20 || byte == 0xFF) {
                EXPECT_EQ(g, " ") << "byte " << byte;
                continue;
            }
            EXPECT_TRUE(seen.insert(g).second) << "byte " << byte << " repeats glyph " << g;
            // A single UTF-8 byte here would be the raw control character, not a glyph.
            if (byte < 0x20 || byte == 0x7F) EXPECT_GT(g.size(), 1u) << "byte " << byte << " as a control";
            if (byte >= 0x80)  // typed glyphs come back as the same byte
                EXPECT_EQ(kbd_decode_all(g), std::vector<uint16_t>{uint16_t(byte)}) << "byte " << byte;
        }
    }
    // substr counts bytes: one for the blank, three for U+263A.
    EXPECT_EQ(headless_utf8(0).substr(0, 4), " \u263A");
    EXPECT_EQ(utf8_chars(headless_utf8(3))[0x09], "\u2554");  // 0xC9 (row 3, column 9) is a double corner
}

TEST_F(Headless, TextRowsAttributesAndCursor) {
    scr_print(0, 5, 14, 1, "A\xC9");
    EXPECT_EQ(headless_text(5).substr(0, 3), "A\xC9 ");
    EXPECT_EQ(headless_char(1, 5), 0xC9);
    // Background in the high four bits: 1 * 16 + 14 = 1Eh.
    EXPECT_EQ(headless_attr(0, 5), 0x1E);
    EXPECT_EQ(headless_attr(2, 5), 0x07);
    cursor_goto(7, 8);
    EXPECT_EQ(headless_cursor_col(), 7);
    EXPECT_EQ(headless_cursor_row(), 8);
    EXPECT_EQ(cursor_hide(), 0);
    // Hiding a hidden cursor gives -1, and one restore still brings it back.
    EXPECT_EQ(cursor_hide(), -1);
    EXPECT_FALSE(headless_cursor_visible());
    cursor_restore();
    EXPECT_TRUE(headless_cursor_visible());
    vid_blink(0);
    EXPECT_FALSE(headless_blink());
    vid_blink(1);
    EXPECT_TRUE(headless_blink());
    scr_clear(0, 3);
    EXPECT_EQ(headless_text(24), std::string(80, ' '));
    EXPECT_EQ(headless_attr(79, 24), 0x30);
}

}  // namespace
