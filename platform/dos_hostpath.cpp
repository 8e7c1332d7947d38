// Host paths given to the command-line tools, as DOS paths: the directory of
// each becomes a drive of its own, so that the engine, which speaks DOS paths
// only, reaches any host directory (above the start directory too) and a long
// directory name never meets the DOS path lengths.
#include "platform/dos_internal.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr char kFirstFreeLetter = 'D';

// Directories mapped by this run, by their real host path.
std::map<std::string, char>& mapped_dirs() {
    static std::map<std::string, char> dirs;
    return dirs;
}

std::string drive_variable(char letter) { return std::string("ZELNOR_DRIVE_") + letter; }

// The letter of host directory dir (a real path): C: for the start directory,
// a letter mapped earlier, else the highest free one, mapped now. 0 when no
// letter is free.
char letter_for(const std::string& dir) {
    char start_real[PATH_MAX];
    if (::realpath(dos_start_dir().c_str(), start_real) && dir == start_real) return 'C';
    const auto known = mapped_dirs().find(dir);
    if (known != mapped_dirs().end()) return known->second;
    for (char l = 'Z'; l >= kFirstFreeLetter; --l) {
        const char* v = std::getenv(drive_variable(l).c_str());
        if (v && *v) continue;
        ::setenv(drive_variable(l).c_str(), (dir + "/").c_str(), 1);
        dos_set_backend(l - 'A', make_host_backend(dir, false));
        mapped_dirs()[dir] = l;
        return l;
    }
    return 0;
}

}  // namespace

}  // namespace platform

using namespace platform;

DosHostPath dos_host_path(const char* path, bool look_up, std::string& dos_path) {
    const std::string p = path ? path : "";
    const bool has_drive = p.size() >= 2 && p[1] == ':' &&
                           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (has_drive) {
        dos_path = p;
        return DosHostPath::ok;
    }
    const size_t slash = p.rfind('/');
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return DosHostPath::no_name;
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
    if (dir.empty()) dir = "/";
    if (dir[0] != '/') dir = dos_start_dir() + "/" + dir;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return DosHostPath::no_directory;
    if (!S_ISDIR(st.st_mode)) return DosHostPath::not_directory;
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return DosHostPath::no_directory;
    std::string dos_name = look_up ? host_dos_name(real, name) : "";
    if (dos_name.empty()) {
        dos_name = name;
        if (!dos_name_valid(dos_name, false)) return DosHostPath::bad_name;
    }
    const char letter = letter_for(real);
    if (!letter) return DosHostPath::no_drive;
    dos_path = std::string(1, letter) + ":\\" + dos_name;
    return DosHostPath::ok;
}
