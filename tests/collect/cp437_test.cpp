// The export's code page 437 table: every byte a glyph of its own, ASCII as
// itself, the bytes 0x80-0xFE as Python's cp437 codec decodes them (an
// independent table), and UTF-8 taken back to the same bytes.
#include "tools/lib/zdb_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>

TEST(Cp437, EveryByteIsADistinctPrintableGlyph) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t c = zdb_cp437_char(static_cast<unsigned char>(b));
        EXPECT_TRUE(c >= 0x20 && !(c >= 0x7F && c < 0xA0)) << "byte " << b << " -> " << uint32_t(c);
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " repeats " << uint32_t(c);
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(uint32_t(c), uint32_t(b));
        }
    }
    EXPECT_EQ(uint32_t(zdb_cp437_char(0x01)), 0x263Au);
    EXPECT_EQ(uint32_t(zdb_cp437_char(0x7F)), 0x2302u);
    EXPECT_EQ(uint32_t(zdb_cp437_char(0xFF)), 0x00A0u);
}

TEST(Cp437, HighHalfAgreesWithPythonsCodec) {
    std::string high;
    for (int b = 0x80; b < 0xFF; ++b) high += char(b);
    std::ofstream("cp437_ours.txt", std::ios::binary) << zdb_cp437_to_utf8(high);
    std::ofstream("cp437_check.py") <<
        "import sys\n"
        "ours = open('cp437_ours.txt', encoding='utf-8').read()\n"
        "want = bytes(range(0x80, 0xFF)).decode('cp437')\n"
        "bad = [hex(0x80 + i) for i, (a, b) in enumerate(zip(ours, want)) if a != b]\n"
        "sys.exit(0 if len(ours) == len(want) and not bad else print(bad) or 1)\n";
    EXPECT_EQ(std::system("python3 cp437_check.py"), 0);
}

TEST(Cp437, Utf8ComesBackAsTheSameBytes) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_EQ(zdb_utf8_to_cp437(zdb_cp437_to_utf8(all)), all);
    struct Case { const char* utf8; const char* cp437; };
    const Case cases[] = {
        {"Caf\xC3\xA9", "Caf\x82"},          // e-acute
        {"\xE2\x82\xAC 5", "? 5"},           // the euro sign is not in CP437
        {"M\x81LLER", "M\x81LLER"},          // not UTF-8: taken byte for byte
        {"\xC0\xAF", "\xC0\xAF"},            // an overlong form is not UTF-8
        {"tab\there", "tab\there"},          // control bytes stay
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zdb_utf8_to_cp437(c.utf8), c.cp437) << "input: " << c.utf8;
}
