// Host facilities of the rendered print jobs: variables, locale paper size,
// font files through fontconfig.
#include "platform/host_print.h"

#include <fontconfig/fontconfig.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/vid_cp437.h"

namespace {

// Where Debian's fonts-dejavu-core puts the two faces.
constexpr const char* debian_dejavu_dir = "/usr/share/fonts/truetype/dejavu/";

bool read_whole(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    return !data.empty();
}

// The file fontconfig gives for family and weight, when it is of that family.
std::string fontconfig_file(const char* family, bool bold) {
    if (!FcInit()) return {};
    std::string path;
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcChar8* got_family = nullptr;
    FcChar8* file = nullptr;
    int weight = 0;
    if (got && FcPatternGetString(got, FC_FAMILY, 0, &got_family) == FcResultMatch &&
        FcStrCmpIgnoreCase(got_family, reinterpret_cast<const FcChar8*>(family)) == 0 &&
        FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(got, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        (weight >= FC_WEIGHT_BOLD) == bold)
        path = reinterpret_cast<const char*>(file);
    if (got) FcPatternDestroy(got);
    FcPatternDestroy(want);
    FcFini();  // nothing else uses fontconfig: its caches are not kept
    return path;
}

// The Debian file name of a DejaVu face ("DejaVu Sans Mono" -> DejaVuSansMono).
std::string debian_file(const char* family, bool bold) {
    std::string name;
    for (const char* p = family; *p; ++p)
        if (*p != ' ') name += *p;
    return debian_dejavu_dir + name + (bold ? "-Bold.ttf" : ".ttf");
}

}  // namespace

std::string host_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool host_locale_paper_mm(int& width_mm, int& height_mm) {
    // Read from a locale object of its own, so that the program's locale
    // (the terminal's character set) is not changed.
    locale_t loc = ::newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc) return false;
    // The C and POSIX locales say A4 without anyone having chosen it.
    const std::string name = ::nl_langinfo_l(_NL_LOCALE_NAME(LC_PAPER), loc);
    const bool chosen = name != "C" && name != "POSIX" && name.rfind("C.", 0) != 0;
    // glibc gives these numbers as the low 32 bits of the pointer's value.
    const auto word = [loc](nl_item item) {
        return int(uint32_t(reinterpret_cast<uintptr_t>(::nl_langinfo_l(item, loc))));
    };
    const int h = word(_NL_PAPER_HEIGHT);
    const int w = word(_NL_PAPER_WIDTH);
    ::freelocale(loc);
    if (!chosen || h <= 0 || w <= 0 || h > 10000 || w > 10000) return false;
    width_mm = w;
    height_mm = h;
    return true;
}

bool host_font_data(const char* family, bool bold, std::string& data, std::string& error) {
    if (read_whole(debian_file(family, bold), data)) return true;
    const std::string found = fontconfig_file(family, bold);
    if (!found.empty() && read_whole(found, data)) return true;
    error = std::string("font \"") + family + (bold ? " Bold" : "") +
            "\" not found (install the package fonts-dejavu-core)";
    return false;
}

char32_t host_cp437_char(uint8_t byte) { return cp437_unicode[byte]; }
