// The terminal input decoder: bytes as terminals send them -> BIOS key words.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/video.h"

namespace {

std::string show(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char b[8];
        if (c < 32 || c >= 127) std::snprintf(b, sizeof b, "\\x%02x", c);
        else std::snprintf(b, sizeof b, "%c", c);
        out += b;
    }
    return out;
}

TEST(KbdDecode, BytesToKeyWords) {
    struct Case {
        std::string input;
        std::vector<uint16_t> words;
    };
    const std::vector<Case> cases = {
        {"a", {0x1E61}},
        {"A", {0x1E41}},
        {"1!", {0x0231, 0x0221}},
        {" ", {0x3920}},
        {"\r", {0x1C0D}},
        {"\n", {0x1C0A}},
        {"\t", {0x0F09}},
        {"\x7f", {0x0E08}},   // Backspace as DEL
        {"\x08", {0x0E08}},   // Backspace as BS
        {"\x03", {0x2E03}},   // Ctrl-C
        {"\x1a", {0x2C1A}},   // Ctrl-Z
        {"\x13\x11", {0x1F13, 0x1011}},  // Ctrl-S, Ctrl-Q
        {"\x04\x10\x17", {0x2004, 0x1910, 0x1117}},  // Ctrl-D, Ctrl-P, Ctrl-W
        {"\x1b", {0x011B}},   // a lone Esc
        {"\x1b\x1b", {0x011B, 0x011B}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        {"\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0x4700, 0x4F00, 0x4700, 0x4F00}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {0x3B00, 0x3F00, 0x4000, 0x4400}},
        {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},  // Linux console F1, F5
        {"\x1b[1;5A\x1b[1;5D\x1b[5;5~", {0x8D00, 0x7300, 0x8400}},  // Ctrl + keys
        {"\x1b[1;2P\x1b[1;3B", {0x5400, 0xA000}},  // Shift-F1, Alt-Down
        {"\x1b[Z", {0x0F00}},  // Shift-Tab
        {"\x1bOM", {0x1C0D}},  // keypad Enter
        {"\x1bh\x1bH\x1bx", {0x2300, 0x2300, 0x2D00}},  // Alt letters
        {"\x1b" "1\x1b" "0", {0x7800, 0x8100}},  // Alt digits
        {"\x1b[", {0x011B, 0x1A5B}},  // Esc then "[" when nothing follows
        {"\x1bO", {0x1800}},           // Alt-O when nothing follows
        {"\x1b[99~x", {0x2D78}},       // unknown key: dropped, the rest kept
        {"\x1b[?1;2cq", {0x1071}},     // a terminal report is no key
        {"\xc3\xa9", {0x0082}},        // UTF-8 e acute -> CP437 82h
        {"\xe2\x94\x80", {0x00C4}},    // U+2500 -> CP437 C4h
        {"\xe2\x82\xac", {KBD_NOT_IN_CODE_PAGE}},  // the euro sign has no CP437 glyph
        {"\xff", {}},                  // a stray byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(kbd_decode_all(c.input), c.words) << "input: " << show(c.input);
}

// Bracketed paste: the two marks around the pasted bytes, which decode as
// keys in between; marks with parameters of their own are not marks.
TEST(KbdDecode, BracketedPasteMarks) {
    constexpr uint16_t S = KBD_PASTE_START, E = KBD_PASTE_END;
    struct Case {
        std::string input;
        std::vector<uint16_t> words;
    };
    const std::vector<Case> cases = {
        {"\x1b[200~", {S}},
        {"\x1b[201~", {E}},
        {"\x1b[200~ab\x1b[201~", {S, 0x1E61, 0x3062, E}},
        {"\x1b[200~y\ry\n\x1b[201~", {S, 0x1579, 0x1C0D, 0x1579, 0x1C0A, E}},
        {"\x1b[200~\x1b[B\x1b\x1b[201~d", {S, 0x5000, 0x011B, E, 0x2064}},
        {"\x1b[200;5~\x1b[2000~\x1b[201;2~\x1b[2010~", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kbd_decode_all(c.input), c.words) << "input: " << show(c.input);
    for (const std::string p : {"\x1b[20", "\x1b[200", "\x1b[201"}) {
        uint16_t w = 0;
        EXPECT_EQ(kbd_decode(reinterpret_cast<const uint8_t*>(p.data()), p.size(), false, w), 0u)
            << "input: " << show(p);
    }
}

TEST(KbdDecode, PartialSequencesWaitForMoreBytes) {
    const std::vector<std::string> partial = {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO",
                                              "\x1b[[", "\xe2\x94"};
    for (const std::string& p : partial) {
        uint16_t w = 0xFFFF;
        EXPECT_EQ(kbd_decode(reinterpret_cast<const uint8_t*>(p.data()), p.size(), false, w), 0u)
            << "input: " << show(p);
    }
    uint16_t w = 0;
    const std::string up = "\x1b[Ax";
    EXPECT_EQ(kbd_decode(reinterpret_cast<const uint8_t*>(up.data()), up.size(), false, w), 3u);
    EXPECT_EQ(w, 0x4800);
}

TEST(KbdDecode, WordsForCharacters) {
    struct Case {
        uint8_t ch;
        uint16_t word;
    };
    const Case cases[] = {{'a', 0x1E61}, {'Z', 0x2C5A}, {'0', 0x0B30}, {'-', 0x0C2D},
                          {'.', 0x342E}, {'/', 0x352F}, {'\\', 0x2B5C}, {'~', 0x297E},
                          {'\r', 0x1C0D}, {27, 0x011B}, {0x82, 0x0082}};
    for (const Case& c : cases) EXPECT_EQ(kbd_word_for_char(c.ch), c.word) << "char " << int(c.ch);
}

}  // namespace
