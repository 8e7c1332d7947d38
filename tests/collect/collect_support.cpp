// Support of the collectors' tests.
#include "collect_support.h"

#include "catalog/catalog.h"
#include "cataloguing/catalogue.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "tools/lib/zdb_verbs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Set by the first collect_start() in the process and not cleared here, so later tests reuse the
// windows already built instead of building them again.
bool screens_built = false;

// Runs a shell command line built by the test itself (fixed names only).
bool sh(const std::string& command) {
    // The parentheses make one subshell of it: the exported setting reaches the mtools programs,
    // and the outer redirection silences the command without disturbing a redirection of its own,
    // such as the one that writes a host file.
    const std::string line = "(MTOOLS_SKIP_CHECK=1; export MTOOLS_SKIP_CHECK; " + command +
                             ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// Only queues keys; the form sees them once catalogue_diskette() runs, so calls must follow the
// order of the fields.
void field(const std::string& value, uint16_t end = KW_ENTER) {
    headless_push_keys({KW_DEL});
    headless_push_text(value);
    headless_push_keys({end});
}

}  // namespace

std::string scratch(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
}

bool make_image(const std::string& path, const std::string& label,
                const std::vector<ImageEntry>& entries) {
    // Quoted for the shell, so a path with spaces works but one holding a single quote does not.
    const std::string img = "'" + path + "'";
    // mkfs.fat -C creates the image itself and refuses a file that already exists. Its size is in
    // 1024-byte blocks: 1440 of them make 1,474,560 bytes.
    std::filesystem::remove(path);
    if (!sh("mkfs.fat -C " + (label.empty() ? "" : "-n '" + label + "' ") + img + " 1440"))
        return false;
    const std::string host = path + ".files";
    std::filesystem::create_directories(host);
    for (const ImageEntry& e : entries) {
        const std::string target = "::" + e.name;
        if (e.dir) {
            if (!sh("mmd -i " + img + " " + target)) return false;
        } else {
            const std::string file = "'" + host + "/" + e.name + "'";
            // The stamp has to be on the host file before the copy, because mcopy -m carries that
            // file's modification time onto the image.
            if (!sh("head -c " + std::to_string(e.size) + " /dev/zero > " + file) ||
                !sh("touch -d '" + e.stamp + "' " + file) ||
                !sh("mcopy -m -i " + img + " " + file + " " + target))
                return false;
        }
        // Attributes come last since mattrib needs the entry to be on the image; directories can
        // take them too.
        if (!e.attrs.empty() && !sh("mattrib -i " + img + " " + e.attrs + " " + target))
            return false;
    }
    std::filesystem::remove_all(host);
    return true;
}

void collect_start() {
    if (!screens_built) {
        video_use_headless();
        video_open();
        vid_init();
        scr_capture();
        // A void function has no result to fail with, and no test here could run without the
        // screens.
        if (!build_screens()) std::abort();
        fill_fixed_windows();
        screens_built = true;
    }
    headless_reset();
    headless_on_dry(false);
    dos_init_drives();
    // The time is in seconds since midnight: 10 * 3600 = 36000, which is 10:00. The clock is
    // frozen before cat_today() so that the day it works with is the fixed one.
    dos_fake_clock(true, DosDate{1993, 5, 6, 4}, 10 * 3600.0);
    cat_today();
    std::snprintf(data_dir, sizeof data_dir, "C:");
    label_stock = 1;
}

// Plays a whole session blind: every key is queued before the task starts, so the prompts must be
// foreseen exactly. A scan of the diskette beforehand tells which prompts will come and how many
// keys they take.
bool interactive_reading(const std::string& name, const std::string& image,
                         const std::vector<std::string>& form, bool detail) {
    setenv("ZELNOR_DRIVE_A", image.c_str(), 1);
    dos_init_drives();
    logical_drives = dos_lastdrive();
    std::snprintf(catalogue_name, sizeof catalogue_name, "C:\\%s", name.c_str());
    // Opened only to learn whether the catalogue exists, and closed again before the task runs.
    DbHandle* db = db_open(catalogue_name);
    if (db) db_close(db);
    else if (cat_schema_create(catalogue_name, nullptr) != 0) return false;
    DiskInfo info;
    const ScanResult scan = disk_info_scan("A:\\*.*", info);
    if (scan != ScanResult::ok && scan != ScanResult::no_match) return false;
    // The last text ends with F1 instead of Enter: three texts are ended by Enter, Enter, F1.
    for (size_t i = 0; i < form.size(); ++i)
        field(form[i], i + 1 == form.size() ? KW_F1 : KW_ENTER);
    headless_push_keys({KW_ENTER, KW_ENTER});           // filter A:\*.*, insert prompt
    if (scan == ScanResult::no_match) headless_push_key(' ');  // "No file matches"
    headless_push_keys({'Y', 'N', 'Y'});                // acceptable, no label, add
    if (detail) {
        headless_push_keys({'D', 'N'});                 // no comments
        // One key fewer than the entries scanned: 5 entries queue 4 keys.
        for (int i = 1; i < info.entries; ++i) headless_push_key('x');  // the abort checks
    } else {
        headless_push_key('S');
    }
    headless_push_keys({' ', KW_ESC});                  // completed; leave the form
    const int r = catalogue_diskette();
    unsetenv("ZELNOR_DRIVE_A");
    dos_init_drives();
    // Keys left over mean the task asked less than was foreseen, so that counts as failure even
    // when it returned 0.
    return r == 0 && headless_keys_left() == 0;
}

std::vector<Record> catalogue_records(const std::string& name, std::vector<std::string>& faults) {
    std::vector<Record> out;
    faults.clear();
    DbHandle* db = db_open(("C:\\" + name).c_str());
    if (!db) {
        faults.push_back("cannot open: db_error " + std::to_string(db_error));
        return out;
    }
    IndexHandle* ix = idx_get(db, "Idex1a");
    // Without the index r starts at -1, so no record is read, yet the check below still runs.
    for (int r = ix ? db_first(db, ix) : -1; r == 1; r = db_next(db, ix)) {
        char* f[CAT_FIELD_COUNT + 1] = {};
        char buf[700];
        if (db_read(db, ix, f, buf, sizeof buf) != 1) faults.push_back("read failed");
        Record rec;
        // Null fields become empty strings, so each record has CAT_FIELD_COUNT items, which
        // show_records() relies on when it indexes them.
        for (int i = 0; i < CAT_FIELD_COUNT; ++i) rec.push_back(f[i] ? f[i] : "");
        out.push_back(rec);
    }
    // The checker adds what it finds to faults itself; a negative result is recorded as a further
    // fault.
    if (db_check(db, faults) < 0) faults.push_back("check failed: db_error " + std::to_string(db_error));
    db_close(db);
    return out;
}

int run_catalogue(const std::vector<std::string>& words) {
    // argv needs writable strings, so the words are copied. The pointers stay good because the
    // copy is not resized afterwards.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer.
    return zdb_catalogue(int(words.size()), argv.data());
}

// Empty fields are left out, so a record with nothing filled in shows as bare braces.
std::string show_records(const std::vector<Record>& records) {
    std::string s;
    for (const Record& r : records) {
        s += "  {";
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            if (!r[size_t(i)].empty()) s += std::string(cat_fields[i].name) + "=" + r[size_t(i)] + " ";
        s += "}\n";
    }
    return s;
}
