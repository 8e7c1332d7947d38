// Terminal input to BIOS key words (scan code x 256 + character, US layout).
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kbd_decode.h"
#include "platform/vid_cp437.h"
#include "platform/video.h"

// ---- File-local constants and types ---------------------------------------------------

namespace {

constexpr uint8_t esc = 0x1B;

// US-layout scan code of every ASCII character (0: none). Control characters
// take the scan code of their letter; Backspace, Tab, Enter and Esc their keys.
constexpr uint8_t ascii_scan[128] = {
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ^@ ^A ^B ^C ^D ^E ^F ^G
    0x0E, 0x0F, 0x1C, 0x25, 0x26, 0x1C, 0x31, 0x18,  // BS Tab LF ^K ^L CR ^N ^O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // ^P ^Q ^R ^S ^T ^U ^V ^W
    0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,  // ^X ^Y ^Z Esc ^\ ^] ^^ ^_
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,  // x y z { | } ~ DEL
};

// Fixed sequences of xterm, VT100/VT220, rxvt, screen/tmux and the Linux
// console beyond the generic CSI forms decoded by csi_word.
constexpr std::pair<std::string_view, uint16_t> fixed_keys[] = {
    {"\x1bOA", 0x4800},    // Up (application cursor mode)
    {"\x1bOB", 0x5000},    // Down
    {"\x1bOC", 0x4D00},    // Right
    {"\x1bOD", 0x4B00},    // Left
    {"\x1bOH", 0x4700},    // Home
    {"\x1bOF", 0x4F00},    // End
    {"\x1bOP", 0x3B00},    // F1
    {"\x1bOQ", 0x3C00},    // F2
    {"\x1bOR", 0x3D00},    // F3
    {"\x1bOS", 0x3E00},    // F4
    {"\x1bOM", 0x1C0D},    // keypad Enter
    {"\x1b[[A", 0x3B00},   // F1 (Linux console)
    {"\x1b[[B", 0x3C00},   // F2
    {"\x1b[[C", 0x3D00},   // F3
    {"\x1b[[D", 0x3E00},   // F4
    {"\x1b[[E", 0x3F00},   // F5
};

// CSI "n ~" keys: n -> base key word.
constexpr std::pair<int, uint16_t> tilde_keys[] = {
    {1, 0x4700},  {2, 0x5200},  {3, 0x5300},  {4, 0x4F00},  {5, 0x4900},
    {6, 0x5100},  {7, 0x4700},  {8, 0x4F00},  {11, 0x3B00}, {12, 0x3C00},
    {13, 0x3D00}, {14, 0x3E00}, {15, 0x3F00}, {17, 0x4000}, {18, 0x4100},
    {19, 0x4200}, {20, 0x4300}, {21, 0x4400}, {23, 0x8500}, {24, 0x8600},
};

// CSI final letters -> base key word.
constexpr std::pair<char, uint16_t> letter_keys[] = {
    {'A', 0x4800}, {'B', 0x5000}, {'C', 0x4D00}, {'D', 0x4B00}, {'H', 0x4700},
    {'F', 0x4F00}, {'P', 0x3B00}, {'Q', 0x3C00}, {'R', 0x3D00}, {'S', 0x3E00},
    {'Z', 0x0F00},  // Shift-Tab
};

// Base key -> its word with Ctrl, with Alt, with Shift (0: as the base key).
struct ModifiedKey {
    uint16_t base, ctrl, alt, shift;
};
constexpr ModifiedKey modified_keys[] = {
    {0x4800, 0x8D00, 0x9800, 0},       // Up
    {0x5000, 0x9100, 0xA000, 0},       // Down
    {0x4B00, 0x7300, 0x9B00, 0},       // Left
    {0x4D00, 0x7400, 0x9D00, 0},       // Right
    {0x4700, 0x7700, 0x9700, 0},       // Home
    {0x4F00, 0x7500, 0x9F00, 0},       // End
    {0x4900, 0x8400, 0x9900, 0},       // PgUp
    {0x5100, 0x7600, 0xA100, 0},       // PgDn
    {0x5200, 0x9200, 0xA200, 0},       // Ins
    {0x5300, 0x9300, 0xA300, 0},       // Del
    {0x3B00, 0x5E00, 0x6800, 0x5400},  // F1
    {0x3C00, 0x5F00, 0x6900, 0x5500},  // F2
    {0x3D00, 0x6000, 0x6A00, 0x5600},  // F3
    {0x3E00, 0x6100, 0x6B00, 0x5700},  // F4
    {0x3F00, 0x6200, 0x6C00, 0x5800},  // F5
    {0x4000, 0x6300, 0x6D00, 0x5900},  // F6
    {0x4100, 0x6400, 0x6E00, 0x5A00},  // F7
    {0x4200, 0x6500, 0x6F00, 0x5B00},  // F8
    {0x4300, 0x6600, 0x7000, 0x5C00},  // F9
    {0x4400, 0x6700, 0x7100, 0x5D00},  // F10
};

std::vector<std::pair<std::string, uint16_t>> terminal_keys;

// ---- File-local functions ---------------------------------------------------------------

// The word of a single byte below 128 as the terminal sends it.
uint16_t ascii_word(uint8_t c) {
    if (c == 0x7F || c == 0x08) return 0x0E08;  // Backspace either way
    if (c == 0x0A) return 0x1C0A;              // Ctrl-Enter
    return uint16_t(ascii_scan[c] << 8 | c);
}

// Alt + a letter or digit: scan code, character 0.
uint16_t alt_word(uint8_t c) {
    if (c >= '1' && c <= '9') return uint16_t((0x78 + c - '1') << 8);
    if (c == '0') return 0x8100;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return uint16_t(ascii_scan[c] << 8);
    return 0;
}

uint16_t apply_modifier(uint16_t base, int modifier) {
    if (modifier <= 1) return base;
    const int bits = modifier - 1;  // 1 Shift, 2 Alt, 4 Ctrl
    for (const ModifiedKey& k : modified_keys) {
        if (k.base != base) continue;
        if ((bits & 4) && k.ctrl) return k.ctrl;
        if ((bits & 2) && k.alt) return k.alt;
        if ((bits & 1) && k.shift) return k.shift;
        return base;
    }
    return base;
}

// A complete CSI sequence "ESC [ params final" -> key word (0: no key).
uint16_t csi_word(const uint8_t* p, size_t len) {
    int params[2] = {0, 0};
    int count = 0;
    for (size_t i = 2; i + 1 < len; ++i) {
        if (p[i] == ';') {
            if (++count > 1) return 0;
        } else if (p[i] >= '0' && p[i] <= '9') {
            params[count] = params[count] * 10 + (p[i] - '0');
            if (params[count] > 1000) return 0;
        } else {
            return 0;  // private markers, intermediates: not a key
        }
    }
    const uint8_t final = p[len - 1];
    if (final == '~' && count == 0 && (params[0] == 200 || params[0] == 201))
        return params[0] == 200 ? KBD_PASTE_START : KBD_PASTE_END;  // bracketed paste
    uint16_t base = 0;
    if (final == '~') {
        for (const auto& [n, w] : tilde_keys)
            if (n == params[0]) base = w;
    } else {
        for (const auto& [c, w] : letter_keys)
            if (c == final) base = w;
    }
    if (!base) return 0;
    return apply_modifier(base, count ? params[1] : 0);
}

// The longest CSI sequence taken as one: past it, the bytes are a runaway
// sequence and that many of them are dropped. The bound is the same however
// the bytes arrive, so a sequence split over reads decodes as in one read.
constexpr size_t csi_max = 32;

// Length of a CSI sequence at p (0: not complete within n bytes, or longer
// than csi_max).
size_t csi_length(const uint8_t* p, size_t n) {
    for (size_t i = 2; i < n && i < csi_max; ++i)
        if (p[i] >= 0x40 && p[i] <= 0x7E) return i + 1;
    return 0;
}

// Matches p against a list of sequences: the length of the longest match, or
// 0; partial set when p is a proper prefix of some sequence.
template <typename It>
size_t match_sequences(const uint8_t* p, size_t n, It begin, It end, uint16_t& word,
                       bool& partial) {
    size_t best = 0;
    for (It it = begin; it != end; ++it) {
        const std::string_view s(it->first);
        if (s.size() <= n && std::memcmp(p, s.data(), s.size()) == 0) {
            if (s.size() > best) {
                best = s.size();
                word = it->second;
            }
        } else if (s.size() > n && std::memcmp(p, s.data(), n) == 0) {
            partial = true;
        }
    }
    return best;
}

size_t decode_escape(const uint8_t* p, size_t n, bool no_more_soon, uint16_t& word) {
    constexpr uint16_t esc_word = 0x011B;
    if (n == 1) {
        if (!no_more_soon) return 0;
        word = esc_word;
        return 1;
    }
    bool partial = false;
    size_t used = match_sequences(p, n, terminal_keys.begin(), terminal_keys.end(), word,
                                  partial);
    uint16_t fixed_word = 0;
    const size_t fixed_used = match_sequences(p, n, std::begin(fixed_keys),
                                              std::end(fixed_keys), fixed_word, partial);
    if (fixed_used > used) {
        used = fixed_used;
        word = fixed_word;
    }
    if (used) return used;
    if (p[1] == '[') {
        if (n >= 3 && p[2] == '[') {  // Linux console function keys
            if (n >= 4) return 4;      // one we do not know: no key
        } else if (const size_t len = csi_length(p, n)) {
            word = csi_word(p, len);
            return len;
        } else if (n >= csi_max) {
            return csi_max;            // a runaway sequence: dropped
        }
        if (!no_more_soon) return 0;
        word = esc_word;               // Esc, then "[" as a character
        return 1;
    }
    if (p[1] == 'O') {
        if (n >= 3) return 3;          // an SS3 key we do not know
        if (!no_more_soon) return 0;
    }
    if (partial && !no_more_soon) return 0;
    if (const uint16_t alt = alt_word(p[1])) {
        word = alt;
        return 2;
    }
    word = esc_word;
    return 1;
}

// A UTF-8 character -> its CP437 byte as a word with scan code 0, or
// KBD_NOT_IN_CODE_PAGE when the code page lacks it.
size_t decode_utf8(const uint8_t* p, size_t n, bool no_more_soon, uint16_t& word) {
    const uint8_t b = p[0];
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    word = 0;
    if (len == 1) return 1;  // a stray continuation byte
    if (n < len) return no_more_soon ? 1 : 0;
    char32_t u = b & (0x3F >> (len - 1));
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 1;
        u = u << 6 | (p[i] & 0x3F);
    }
    const uint8_t byte = cp437_from_unicode(u);
    word = byte ? byte : KBD_NOT_IN_CODE_PAGE;
    return len;
}

}  // namespace

// ---- Public functions ---------------------------------------------------------------------

uint16_t kbd_word_for_char(uint8_t ch) {
    if (ch >= 0x80) return ch;
    return uint16_t(ascii_scan[ch] << 8 | ch);
}

size_t kbd_decode(const uint8_t* bytes, size_t n, bool no_more_soon, uint16_t& word) {
    word = 0;
    if (n == 0) return 0;
    if (bytes[0] == esc) return decode_escape(bytes, n, no_more_soon, word);
    if (bytes[0] < 0x80) {
        word = ascii_word(bytes[0]);
        return 1;
    }
    return decode_utf8(bytes, n, no_more_soon, word);
}

std::vector<uint16_t> kbd_decode_all(std::string_view bytes) {
    std::vector<uint16_t> words;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    while (n) {
        uint16_t w = 0;
        size_t used = kbd_decode(p, n, true, w);
        if (used == 0) used = 1;  // cannot happen with no_more_soon; never loop
        if (w) words.push_back(w);
        p += used;
        n -= used;
    }
    return words;
}

void kbd_add_terminal_key(const char* sequence, uint16_t word) {
    if (!sequence || sequence[0] != esc || sequence[1] == 0) return;
    for (auto& [s, w] : terminal_keys)
        if (s == sequence) {
            w = word;
            return;
        }
    terminal_keys.emplace_back(sequence, word);
}

void kbd_clear_terminal_keys() { terminal_keys.clear(); }
