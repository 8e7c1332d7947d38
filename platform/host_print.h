// What the rendered print jobs need from the host: the platform variables
// that choose paper and label sheet, the paper size of the user's locale,
// the font file, and the Unicode glyph of a code page 437 byte.
#pragma once

#include <cstdint>
#include <string>

// The value of a platform variable (ZELNOR_PAPER, ZELNOR_LABEL_SHEET, ...),
// "" when it is unset.
std::string host_env(const char* name);

// The paper size of the user's locale (LC_PAPER, as `locale height` and
// `locale width` report it) in millimetres; false when the locale gives none.
bool host_locale_paper_mm(int& width_mm, int& height_mm);

// The whole font file of a monospaced family ("DejaVu Sans Mono"), regular
// or bold, found at its Debian path or else through fontconfig. false with a
// message in error naming the family and the package to install when no
// file of that family can be read (fontconfig's nearest other font is not
// taken: its glyphs would not keep the printer's pitch).
bool host_font_data(const char* family, bool bold, std::string& data, std::string& error);

// The Unicode character a code page 437 byte shows (0x00 and 0xFF blank).
char32_t host_cp437_char(uint8_t byte);
