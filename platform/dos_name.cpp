// 8.3 names: which bytes DOS accepts, upper-casing and wildcard matching.
#include "platform/dos_internal.h"

#include <cstring>

namespace platform {

namespace {

// Punctuation DOS allows in a name besides letters, digits and bytes >= 0x80.
constexpr const char* kNamePunct = "!#$%&'()-@^_`{}~";

// Splits a name into DOS's 8 + 3 byte fields, blank-padded; "*" fills the
// rest of its field with "?". "." and ".." keep their dots in the name field.
void split_fields(std::string_view s, char field[11]) {
    std::memset(field, ' ', 11);
    if (s == "." || s == "..") {
        std::memcpy(field, s.data(), s.size());
        return;
    }
    const size_t dot = s.find('.');
    std::string_view parts[2] = {s.substr(0, dot),
                                 dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1)};
    const int width[2] = {8, 3};
    char* out[2] = {field, field + 8};
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < width[p] && i < int(parts[p].size()); ++i) {
            if (parts[p][i] == '*') {
                std::memset(out[p] + i, '?', width[p] - i);
                break;
            }
            out[p][i] = parts[p][i];
        }
    }
}

}  // namespace

bool dos_name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr(kNamePunct, c) != nullptr;
}

std::string dos_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool dos_name_valid(std::string& name, bool wild) {
    const size_t dot = name.find('.');
    const size_t base_len = dot == std::string::npos ? name.size() : dot;
    const size_t ext_len = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (base_len == 0 || base_len > 8 || ext_len > 3) return false;
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (i == dot) continue;
        if (wild && (c == '*' || c == '?')) continue;
        if (!dos_name_char(c)) return false;
    }
    name = dos_upper(name);
    return true;
}

bool dos_name_match(std::string_view pattern, std::string_view name) {
    char p[11];
    char n[11];
    split_fields(pattern, p);
    split_fields(dos_upper(name), n);
    for (int i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

}  // namespace platform
