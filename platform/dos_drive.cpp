// The drive table, DOS path resolution, current drives and directories, the
// critical-error loop and the exit hooks.
//
// C: is the start directory. ZELNOR_DRIVE_A .. ZELNOR_DRIVE_Z (C excepted)
// map further letters: a host directory, or a regular file or block device
// holding a FAT image. A path that does not exist yet is taken for an image or
// device, so that an absent medium is "not ready" rather than a wrong drive.
// An unmapped A: or B: is a drive without a diskette; an unmapped letter above
// them is not a drive (error 15). There are at least five letters.
#include "platform/dos_internal.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int dos_error = 0;

namespace platform {

namespace {

constexpr int kMinDrives = 5;
constexpr int kMaxDrives = 26;
constexpr size_t kMaxPathText = 127;  // DOS path buffers hold 128 bytes
constexpr size_t kMaxDirText = 64;    // "\DIR\SUB" of a directory, as DOS limits it
constexpr int kAbortExitCode = 1;

// A drive whose medium is never there: every operation is "not ready".
class NoMediumBackend final : public DriveBackend {
public:
    int check_ready() override { return kNotReady; }
    int list(const DosPath&, std::vector<DirItem>&) override { return kNotReady; }
    int open(const DosPath&, OpenAccess, std::unique_ptr<DriveFile>&) override { return kNotReady; }
    int create(const DosPath&, uint8_t, bool, std::unique_ptr<DriveFile>&) override { return kNotReady; }
    int remove(const DosPath&) override { return kNotReady; }
    int rename(const DosPath&, const DosPath&) override { return kNotReady; }
    int make_dir(const DosPath&) override { return kNotReady; }
    int remove_dir(const DosPath&) override { return kNotReady; }
    int disk_free(DosDiskFree&) override { return kNotReady; }
    bool removable() const override { return true; }
    bool identity(const DosPath&, uint64_t&, uint64_t&) override { return false; }
    std::string host_path(const DosPath&) override { return {}; }
    int find(const DosPath&, DirItem&) override { return kNotReady; }

private:
    static constexpr int kNotReady = crit_result(CRIT_NOT_READY);
};

struct Drive {
    std::unique_ptr<DriveBackend> backend;  // null: not a drive
    DosPath cwd;
};

struct DriveTable {
    std::array<Drive, kMaxDrives> drives;
    int count = 0;
    int current = 2;
    std::string start_dir;
};

DriveTable& table() {
    static DriveTable t;
    return t;
}

DosCritHandler crit_handler = nullptr;
void (*crit_retried_hook)() = nullptr;
std::vector<void (*)()>& exit_hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

// The back end for the value of ZELNOR_DRIVE_x.
std::unique_ptr<DriveBackend> backend_for(const std::string& value, bool removable) {
    struct stat st {};
    const bool is_dir = (::stat(value.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ||
                        value.back() == '/';
    if (is_dir) return make_host_backend(value, removable);
    std::unique_ptr<DriveBackend> image = make_image_backend(value);
    if (!image) return std::make_unique<NoMediumBackend>();
    return image;
}

// The current directory joined as DOS shows it ("GAMES\DOOM").
std::string join(const DosPath& p, size_t count) {
    std::string s;
    for (size_t i = 0; i < count && i < p.size(); ++i) {
        if (i) s += '\\';
        s += p[i];
    }
    return s;
}

// Drive number (0 = A:) of a caller's "0 = current, 1 = A:" argument, or -1.
int drive_of_arg(int drive) {
    const int d = drive == 0 ? table().current : drive - 1;
    if (d < 0 || d >= table().count || !table().drives[d].backend) return -1;
    return d;
}

// Resolves a path that must name a directory or a file to create.
int resolve_named(const char* text, DosResolved& r, bool creating) {
    int err = dos_resolve(text, false, r);
    if (err == DOSERR_FILE_NOT_FOUND && creating) err = DOSERR_PATH_NOT_FOUND;
    if (err == 0 && (!r.named || r.trailing_sep)) err = DOSERR_PATH_NOT_FOUND;
    return err;
}

}  // namespace

int dos_fail(int err) {
    if (err == 0) return 0;
    dos_error = err;
    return -1;
}

const std::string& dos_start_dir() { return table().start_dir; }

DriveBackend* dos_drive_backend(int drive, int& err) {
    if (drive < 0 || drive >= table().count || !table().drives[drive].backend) {
        err = DOSERR_INVALID_DRIVE;
        return nullptr;
    }
    err = 0;
    return table().drives[drive].backend.get();
}

DosPath& dos_drive_cwd(int drive) { return table().drives[drive].cwd; }

int dos_resolve(const char* text, bool wild_last, DosResolved& out) {
    out = DosResolved{};
    if (!text) return DOSERR_PATH_NOT_FOUND;
    const std::string_view s(text);
    if (s.size() > kMaxPathText) return DOSERR_PATH_NOT_FOUND;
    std::string_view rest = s;
    out.drive = table().current;
    if (s.size() >= 2 && s[1] == ':') {
        const char letter = dos_upper(s.substr(0, 1))[0];
        if (letter < 'A' || letter > 'Z') return DOSERR_INVALID_DRIVE;
        out.drive = letter - 'A';
        rest = s.substr(2);
    }
    int err = 0;
    out.backend = dos_drive_backend(out.drive, err);
    if (!out.backend) return err;
    const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (absolute) rest.remove_prefix(1);
    if (!absolute) out.path = table().drives[out.drive].cwd;
    out.named = false;
    // Split at each separator; an empty piece is only allowed at the end.
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t end = rest.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string piece(rest.substr(pos, end - pos));
        const bool last = end == rest.size();
        if (piece.empty()) {
            if (!last) return DOSERR_PATH_NOT_FOUND;
            out.trailing_sep = pos > 0 || absolute;
            out.named = false;
        } else if (piece == ".") {
            out.named = false;
        } else if (piece == "..") {
            if (!out.path.empty()) out.path.pop_back();  // the root's parent is the root
            out.named = false;
        } else {
            const bool wild = last && wild_last;
            if (!dos_name_valid(piece, wild))
                return last ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
            out.wild = piece.find_first_of("*?") != std::string::npos;
            out.path.push_back(piece);
            out.named = last;
        }
        if (last) break;
        pos = end + 1;
    }
    const size_t dir_count = out.named ? out.path.size() - 1 : out.path.size();
    if (join(out.path, dir_count).size() + 1 > kMaxDirText) return DOSERR_PATH_NOT_FOUND;
    return 0;
}

int dos_crit_run(int drive, bool writing, const std::function<int()>& op) {
    bool retried = false;
    for (;;) {
        const int r = op();
        if (!is_crit_result(r)) {
            if (retried && crit_retried_hook) crit_retried_hook();
            return r;
        }
        const int code = crit_code_of(r);
        const int answer = crit_handler
            ? crit_handler((drive & 0xFF) | (writing ? 0x100 : 0), code,
                           std::string{char('A' + drive), ':'}.c_str())
            : CRIT_IGNORE;
        retried = answer == CRIT_RETRY;
        if (retried) continue;
        if (answer == CRIT_ABORT) dos_exit(kAbortExitCode);
        return dos_crit_error(code);
    }
}

void dos_set_backend(int drive, std::unique_ptr<DriveBackend> backend) {
    DriveTable& t = table();
    if (drive < 0 || drive >= kMaxDrives) return;
    t.drives[drive].backend = std::move(backend);
    t.drives[drive].cwd.clear();
    if (t.drives[drive].backend && drive + 1 > t.count) t.count = drive + 1;
}

}  // namespace platform

using namespace platform;

void dos_init_drives() {
    dos_close_all();
    dos_fault_inject(0, 0, 0);
    DriveTable& t = table();
    for (Drive& d : t.drives) d = Drive{};
    char buf[4096];
    t.start_dir = ::getcwd(buf, sizeof buf) ? buf : ".";
    while (t.start_dir.size() > 1 && t.start_dir.back() == '/') t.start_dir.pop_back();
    t.count = kMinDrives;
    for (int d = 0; d < kMaxDrives; ++d) {
        const char name[] = {'Z', 'E', 'L', 'N', 'O', 'R', '_', 'D', 'R', 'I', 'V', 'E', '_',
                             char('A' + d), 0};
        const char* value = d == 2 ? nullptr : std::getenv(name);
        const bool removable = d < 2;
        if (d == 2)
            t.drives[d].backend = make_host_backend(t.start_dir, false);
        else if (value && *value)
            t.drives[d].backend =
                backend_for(value[0] == '/' ? std::string(value) : t.start_dir + "/" + value, removable);
        else if (removable)
            t.drives[d].backend = std::make_unique<NoMediumBackend>();
        if (t.drives[d].backend && d + 1 > t.count) t.count = d + 1;
    }
    t.current = 2;
}

int dos_getdrive() { return table().current; }

int dos_setdrive(int drive) {
    int err = 0;
    if (!dos_drive_backend(drive, err)) return dos_fail(err);
    table().current = drive;
    return table().count;
}

int dos_lastdrive() { return table().count; }

int dos_getcwd(int drive, std::string& dir) {
    const int d = drive_of_arg(drive);
    if (d < 0) return dos_fail(DOSERR_INVALID_DRIVE);
    dir = join(table().drives[d].cwd, table().drives[d].cwd.size());
    return 0;
}

int dos_chdir(const char* path) {
    DosResolved r;
    int err = dos_resolve(path, false, r);
    if (err == DOSERR_FILE_NOT_FOUND) err = DOSERR_PATH_NOT_FOUND;
    if (err) return dos_fail(err);
    DirItem item;
    err = dos_crit_run(r.drive, false, [&] {
        const int ready = r.backend->check_ready();
        return ready ? ready : r.backend->find(r.path, item);
    });
    if (err == DOSERR_FILE_NOT_FOUND || (err == 0 && !(item.attrib & DOSATTR_DIRECTORY)))
        err = DOSERR_PATH_NOT_FOUND;
    if (err) return dos_fail(err);
    table().drives[r.drive].cwd = r.path;
    return 0;
}

int dos_mkdir(const char* path) {
    DosResolved r;
    int err = resolve_named(path, r, true);
    if (err == 0 && join(r.path, r.path.size()).size() + 1 > kMaxDirText) err = DOSERR_PATH_NOT_FOUND;
    if (err) return dos_fail(err);
    return dos_fail(dos_crit_run(r.drive, true, [&] {
        const int ready = r.backend->check_ready();
        return ready ? ready : r.backend->make_dir(r.path);
    }));
}

int dos_rmdir(const char* path) {
    DosResolved r;
    int err = dos_resolve(path, false, r);
    if (err == DOSERR_FILE_NOT_FOUND) err = DOSERR_PATH_NOT_FOUND;
    if (err == 0 && r.path.empty()) err = DOSERR_ACCESS_DENIED;  // the root stays
    if (err == 0 && r.path == table().drives[r.drive].cwd) err = DOSERR_CURRENT_DIRECTORY;
    if (err) return dos_fail(err);
    return dos_fail(dos_crit_run(r.drive, true, [&] {
        const int ready = r.backend->check_ready();
        return ready ? ready : r.backend->remove_dir(r.path);
    }));
}

int dos_getdiskfree(int drive, DosDiskFree& out) {
    const int d = drive_of_arg(drive);
    if (d < 0) return dos_fail(DOSERR_INVALID_DRIVE);
    DriveBackend* be = table().drives[d].backend.get();
    return dos_fail(dos_crit_run(d, false, [&] {
        const int ready = be->check_ready();
        return ready ? ready : be->disk_free(out);
    }));
}

bool dos_drive_removable(int drive) {
    int err = 0;
    DriveBackend* be = dos_drive_backend(drive, err);
    return be && be->removable();
}

void dos_set_crit_handler(DosCritHandler handler) { crit_handler = handler; }

void dos_set_crit_retried_hook(void (*hook)()) { crit_retried_hook = hook; }

void dos_add_exit_hook(void (*hook)()) {
    if (hook) exit_hooks().push_back(hook);
}

void dos_exit(int code) {
    // Taken out before running, so that a hook that ends up here again (a
    // critical error while closing) does not run the hooks a second time.
    std::vector<void (*)()> hooks;
    hooks.swap(exit_hooks());
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
    lpt_end_job();  // a spooler pipe prints what it got
    std::fflush(nullptr);
    ::_exit(code);
}
