/*
 * Gives each test a drive of its own: the constructor enters a fresh directory and resets the DOS
 * state, the helpers work on host paths below it, and the destructor goes back and deletes the
 * tree. The variables must be cleared before dos_init_drives, or outside settings would reach the
 * tests.
 */
#include "dos_fixture.h"

#include "platform/dos.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A non-zero result from remove ends the nftw walk. FTW_DEPTH delivers a directory after its
// contents, so it is empty by then.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::chmod(path, 0755);
    return ::remove(path);
}

}  // namespace

DosTempDir::DosTempDir() {
    char cwd[4096];
    old_cwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string tmpl = old_cwd_ + "/dosXXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    // mkdtemp has replaced the X's in tmpl with the real name.
    path_ = tmpl;
    if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir");
    for (char c = 'A'; c <= 'Z'; ++c) ::unsetenv((std::string("ZELNOR_DRIVE_") + c).c_str());
    ::unsetenv("ZELNOR_LPT1");
    dos_init_drives();
    dos_set_crit_handler(nullptr);
    dos_error = 0;
}

DosTempDir::~DosTempDir() {
    dos_set_crit_handler(nullptr);
    if (::chdir(old_cwd_.c_str()) != 0) return;
    ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    dos_init_drives();
}

void DosTempDir::write(const std::string& rel, const std::string& data, unsigned mode) const {
    // For "a/b/c.txt" this makes "a", then "a/b"; existing directories just make mkdir fail, which
    // is ignored.
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1))
        ::mkdir(host(rel.substr(0, slash)).c_str(), 0755);
    const std::string p = host(rel);
    ::chmod(p.c_str(), 0644);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
    ::chmod(p.c_str(), mode);
}

void DosTempDir::mkdir(const std::string& rel) const { ::mkdir(host(rel).c_str(), 0755); }

std::string DosTempDir::read(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool DosTempDir::exists(const std::string& rel) const {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(host(rel).c_str(), &st) == 0;
}
