// Database names to file paths: "a:sub\x" -> "A:\SUB\X.DB" and "A:\SUB\X.IDX".
#include "dbengine/db_int.h"
#include "platform/dos.h"

#include <string>

// ---- Local constants and functions --------------------------------------------------

constexpr size_t max_path = 78;      // whole path
constexpr size_t max_dir_given = 63; // directory part of the name
constexpr size_t max_dir = 64;       // directory with its final backslash
constexpr size_t max_base = 8;
constexpr size_t max_ext = 4;        // with its dot

static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Characters DOS refuses in a name (and wildcards, which would make a name a
// pattern).
static bool bad_char(unsigned char c) {
    static constexpr std::string_view refused = "\"*+,;<=>?[]|";
    return c < 0x20 || c == 0x7f || refused.find(char(c)) != std::string_view::npos;
}

// Consumes the leading "." and ".." steps of a relative directory against
// the current one ("\A\B\"). false when ".." would go above the root.
static bool apply_steps(std::string& current, std::string& rel) {
    for (;;) {
        if (rel.compare(0, 2, ".\\") == 0) {
            rel.erase(0, 2);
        } else if (rel.compare(0, 3, "..\\") == 0) {
            if (current.size() <= 1)
                return false;
            const size_t cut = current.find_last_of('\\', current.size() - 2);
            current.erase(cut + 1);
            rel.erase(0, 3);
        } else {
            return true;
        }
    }
}

// The directory of drive (1 = A:) as "\DIR\SUB\" ("\" at the root).
static bool current_dir(int drive, std::string& out) {
    std::string dir;
    if (dos_getcwd(drive, dir) < 0)
        return false;
    out = "\\" + dir;
    if (out.back() != '\\')
        out += '\\';
    return true;
}

// ---- Internal functions ------------------------------------------------------------

bool db_make_paths(const char* given, std::string& data_path, std::string& index_path) {
    db_error = 16;
    if (!given || !*given)
        return false;
    std::string name(given);
    for (char& c : name) {
        if (c == '/')
            c = '\\';
        if (bad_char(static_cast<unsigned char>(c)))
            return false;
    }
    // Drive.
    const size_t colon = name.find(':');
    int drive = 0;
    std::string rest = name;
    if (colon != std::string::npos) {
        const char d = upper(name[0]);
        if (colon != 1 || d < 'A' || d > 'Z' || name.find(':', 2) != std::string::npos)
            return false;
        drive = d - 'A' + 1;
        rest = name.substr(2);
    } else {
        drive = dos_getdrive() + 1;
        if (drive < 1 || drive > 26)
            return false;
    }
    // Directory and last part.
    const size_t slash = rest.find_last_of('\\');
    std::string dir = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (last == "." || last == "..")
        return false;  // no file name: refused rather than making ".DB"
    if (dir.size() > max_dir_given)
        return false;
    if (dir.empty() || dir[0] != '\\') {
        std::string cur;
        if (!current_dir(drive, cur) || !apply_steps(cur, dir))
            return false;
        dir = cur + dir;
    }
    if (dir.size() > max_dir)
        return false;
    // File name and extension.
    const size_t dot = last.find_last_of('.');
    const std::string base = dot == std::string::npos ? last : last.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : last.substr(dot);
    if (base.empty() || base.size() > max_base || ext.size() > max_ext)
        return false;
    std::string stem = std::string(1, char('A' + drive - 1)) + ":" + dir + base;
    for (char& c : stem)
        c = upper(c);
    data_path = stem + ".DB";
    index_path = stem + ".IDX";
    if (index_path.size() > max_path)
        return false;
    db_error = 0;
    return true;
}
