// Code page 437 to UTF-8 and back, and the verbs' error lines.
#include "tools/lib/zdb_text.h"

#include "dbengine/db.h"
#include "platform/dos.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// CP437 to Unicode, sixteen bytes a row. 0x01-0x1F and 0x7F are the PC's
// symbols (faces, suits, arrows, the house), so that an exported text never
// holds a control character; 0xFF is the no-break space.
constexpr std::array<char32_t, 256> kCp437 = {{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
}};

// Appends c in one, two or three bytes. There is no four-byte form, so c must stay below 0x10000,
// as every kCp437 entry does. U+2665 gives E2 99 A5: the top bits are 2, the middle six 0x19 and
// the low six 0x25.
void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i] (advancing i); false when s is not
// well-formed there (overlong forms and surrogates count as malformed).
bool get_utf8(std::string_view s, size_t& i, char32_t& c) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes that must follow, told from the lead byte. A stray
    // continuation byte (0x80-0xBF), 0xC0 and 0xC1 (which could only begin overlong forms) and
    // 0xF5 upward (past U+10FFFF) give -1.
    int extra = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2
              : b >= 0xF0 && b < 0xF5 ? 3 : -1;
    // A sequence cut off by the end of s is refused here, before the loop reads s[i + k]. The
    // caller must pass i below s.size(), since s[i] has been read by now.
    if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0)) return false;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes.
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char n = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((n & 0xC0) != 0x80) return false;
        c = c << 6 | (n & 0x3F);
    }
    // The smallest character each length may carry. E0 80 80 passes the byte checks but decodes to
    // 0, below 0x800, and is refused as overlong. i moves only after this test, so a failure
    // leaves it at the bad character.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    i += size_t(extra) + 1;
    return true;
}

// The CP437 byte of a Unicode character, or 0 when it has none.
unsigned char cp437_byte(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
    // Starts at 1 because 0 is the answer for "none". U+2302, for example, is found at 0x7F.
    for (int b = 1; b < 256; ++b)
        if (kCp437[size_t(b)] == c) return static_cast<unsigned char>(b);
    return 0;
}

}  // namespace

char32_t zdb_cp437_char(unsigned char byte) { return kCp437[byte]; }

std::string zdb_cp437_to_utf8(std::string_view cp437) {
    std::string out;
    // Only a first estimate: box-drawing characters take three bytes each, and the string then
    // grows.
    out.reserve(cp437.size() * 2);
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (char ch : cp437) put_utf8(out, kCp437[static_cast<unsigned char>(ch)]);
    return out;
}

std::string zdb_utf8_to_cp437(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        // One malformed spot discards what was converted so far and returns the whole input, so a
        // text is never half converted. CP437 "été" is 82 74 82; 0x82 cannot lead a character, so
        // the bytes come back unchanged.
        if (!get_utf8(utf8, i, c)) return std::string(utf8);
        // The table holds glyphs for these bytes, not the control characters themselves, so
        // cp437_byte would answer 0 and a tab would turn into "?". The glyph U+263A does go
        // through the table and becomes byte 0x01.
        if (c < 0x20 || c == 0x7F) {
            out += char(c);  // a control byte stays what it was
            continue;
        }
        const unsigned char b = cp437_byte(c);
        out += b ? char(b) : '?';
    }
    return out;
}

int zdb_fail(const std::string& what) {
    std::fprintf(stderr, "zelnor-db: %s\n", what.c_str());
    return 2;
}

// Reads the engine's globals db_error and db_disk_full, so they must still describe the failure.
// Callers that close the database first save db_error and put it back before calling this.
int zdb_engine_fail(const std::string& what) {
    if (db_error == DB_ERR_IN_USE) {
        zdb_fail(what + ": in use by another program (zelnor or zelnor-db); try again when it "
                        "is back at its main menu or has finished (db_error 23)");
        return zdb_in_use_exit;
    }
    const std::string full = db_disk_full ? "disk full (the failed change was undone): " : "";
    return zdb_fail(what + ": " + full + std::string(db_error_message(db_error)) + " (db_error " +
                    std::to_string(db_error) + ")");
}

int zdb_engine_code() {
    return db_error == DB_ERR_IN_USE ? zdb_in_use_exit : 2;
}

int zdb_walk_fail(DbHandle* db, const std::string& what, long long records) {
    const int64_t at = db_damage_offset(db);
    // Only error 7 with a known offset counts as a stop at damaged data; anything else gets the
    // ordinary engine message and exit code.
    if (db_error != 7 || at < 0) return zdb_engine_fail(what);
    // The comma operator discards zdb_fail's 2, so the result is zdb_damage_exit.
    return zdb_fail(what + ": stopped at damaged data at byte " + std::to_string(at) +
                    " of the data file after " + std::to_string(records) +
                    " records (the program's Create New Index file or Rebuild Data file "
                    "keeps every whole record)"),
           zdb_damage_exit;
}

bool zdb_wants_help(int argc, char** argv) {
    // Starts at 0 because argv holds only the words after the verb. Position does not matter: a
    // "-h" standing as another option's value counts too.
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

bool zdb_engine_start(int buffers, bool& own) {
    dos_init_drives();
    // own is set before either return, so it can be handed to zdb_engine_stop on both paths. Error
    // 22 is the one db_init failure accepted: the engine is then already running and stays the
    // calling program's to shut down.
    own = db_init(buffers, 512) == 1;
    if (!own && db_error != 22) return zdb_engine_fail("engine"), false;
    return true;
}

int zdb_engine_stop(bool own, int code) {
    // The order of the tests matters: a borrowed engine is left alone, an owned one is shut down
    // whatever code says, and a failed shutdown is reported only when code is 0, so an earlier
    // error keeps its exit code.
    if (own && db_shutdown() != 1 && code == 0) code = zdb_engine_fail("shutdown");
    return code;
}
