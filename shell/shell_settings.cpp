// The settings file zelnr.ini and the "Set new path for database" dialog.
//
// zelnr.ini, in the start directory: one line of plain text, no line end,
// written with "%s %i %i":
//
//   | field          | text                          | example  |
//   |----------------|-------------------------------|----------|
//   | data directory | a DOS path with its drive, no | C:\DISKS |
//   |                | blank, no trailing backslash  |          |
//   | printer type   | one decimal digit 0..3        | 2        |
//   | label stock    | one decimal digit 0..2        | 1        |
//
// separated by one blank each ("C:\DISKS 2 1"). It is read back as "%s %1i
// %1i" reads it: the path up to the first white space, each number from one
// character; trailing backslashes of a hand-edited path are dropped. Reading
// is bounded: a file whose first word is longer than a data directory may be
// (or is no DOS path) is damaged; the user is told and the defaults are used
// (and written back).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "errors/errors.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"
#include "print/print.h"

// ---- Public data ----------------------------------------------------------------------

char data_dir[DATA_DIR_MAX + 1] = "";
char catalogue_name[DATA_DIR_MAX + 8] = "";
char settings_path[DATA_DIR_MAX + 12] = "";
int printer_type = 0;
int label_stock = 0;
int start_drive_no = 3;
int logical_drives = 5;
char path_drive[2] = "";
char path_text[22] = "";

// ---- File-local constants -------------------------------------------------------------

namespace {

constexpr const char* kSettingsName = "zelnr.ini";
constexpr const char* kSettingsTemp = "zelnr.$$$";  // the new text, before the rename
constexpr size_t kReadLimit = 256;                  // bytes of the file looked at

// The directory that settings_path and the default data directory come from:
// the start directory, fixed at the first load so that a later reload (after
// the path dialog entered another directory) finds the same file.
std::string home_dir;

ShadowSpec form_shadow;
FrameSpec form_frame;
ColorPair form_colors;

// ---- File-local functions -----------------------------------------------------------

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space from i; returns the new position.
size_t skip_space(std::string_view t, size_t i)
{
    while (i < t.size() && is_space(t[i]))
        ++i;
    return i;
}

// One "%1i" field: a single decimal digit (a sign alone is no number).
bool read_digit(std::string_view t, size_t& i, int& out)
{
    i = skip_space(t, i);
    if (i >= t.size() || t[i] < '0' || t[i] > '9')
        return false;
    out = t[i++] - '0';
    return true;
}

// The start directory as a DOS path without trailing backslash ("C:", "C:\X").
bool current_directory(std::string& out)
{
    std::string dir;
    const int drive = dos_getdrive();
    if (drive < 0 || dos_getcwd(0, dir) != 0)
        return false;
    out = std::string(1, static_cast<char>('A' + drive)) + ":";
    if (!dir.empty())
        out += "\\" + dir;
    if (out.size() > DATA_DIR_MAX)
        return false;
    return true;
}

// The system's text for a DOS error code.
const char* dos_error_name(int code)
{
    switch (code) {
    case DOSERR_FILE_NOT_FOUND: return "File not found";
    case DOSERR_PATH_NOT_FOUND: return "Path not found";
    case DOSERR_ACCESS_DENIED: return "Access denied";
    case DOSERR_INVALID_DRIVE: return "Invalid drive";
    case DOSERR_NOT_READY: return "Drive not ready";
    default: return "Unknown error";
    }
}

// Console message and exit code for the failures before the screen is up or
// that end the program (the terminal is given back first).
[[noreturn]] void settings_fatal(const std::string& message, int code)
{
    if (main_clock)
        clock_detach(main_clock);
    vid_restore();
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    dos_exit(code);
}

void set_data_dir(const std::string& dir)
{
    std::snprintf(data_dir, sizeof data_dir, "%s", dir.c_str());
    std::snprintf(catalogue_name, sizeof catalogue_name, "%s\\zelnor", data_dir);
}

// Reads at most kReadLimit bytes of the settings file; false when it cannot
// be opened.
bool read_settings_file(std::string& text)
{
    const int h = dos_open(settings_path, DOS_O_RDONLY);
    if (h < 0)
        return false;
    char buf[kReadLimit];
    const long n = dos_read(h, buf, sizeof buf);
    dos_close(h);
    if (n < 0)
        return false;
    text.assign(buf, static_cast<size_t>(n));
    return true;
}

// A message on the message line that waits for a key (bottom_bar hidden
// meanwhile, when it exists).
void message_and_key(const char* text)
{
    beep_error();
    const bool bar = bottom_bar && bottom_bar->level != 0;
    if (bar)
        win_hide(bottom_bar);
    msg_line(text);
    key_wait();
    msg_line(" ");
    if (bar)
        win_show(bottom_bar, 0, 22, 1);
}

// The settings file's text; a missing file is made first with the defaults
// (the start directory, printer 0, label 0). A file that cannot be read even
// then ends the program.
std::string read_or_create()
{
    std::string text;
    if (read_settings_file(text))
        return text;
    set_data_dir(home_dir);
    printer_type = 0;
    label_stock = 0;
    settings_save();
    if (!read_settings_file(text)) {
        message_and_key("Cannot open ZELnr.ini file ... Aborting");
        settings_fatal("", 1);
    }
    return text;
}

// The texts of the path-change form.
void draw_form(Window* w)
{
    const std::string current = std::string("Current path = ") + data_dir;
    win_print(w, -1, 1, RED, LIGHTCYAN, current.c_str());
    win_print(w, 4, 2, BLACK, LIGHTCYAN, "Enter drive letter: ");
    win_print(w, 24, 2, BLUE, LIGHTCYAN, "[_]");
    win_print(w, 8, 3, BLACK, LIGHTCYAN, "Enter pathname: ");
    std::string rule = "\xCC" + std::string(47, '\xCD') + "\xB9";
    win_print(w, 1, 5, BLACK, LIGHTCYAN, rule.c_str());
    win_print(w, -1, 6, RED, LIGHTCYAN, "ESC>Quit                      <ENTER>Continue");
}

// The two fields of the form: 0 go on, -1 Esc.
int edit_form(Window* w)
{
    for (;;) {
        // Drive letter: must not stay empty; Esc always leaves.
        int r = field_edit(41, 11, 1, path_drive, FIELD_RESTRICTED);
        if (r == FIELD_ESC)
            return -1;
        if (path_drive[0] == '\0') {
            beep_error();
            continue;
        }
        if (r == FIELD_ENTER)
            return 0;
        if (r == FIELD_UP) {
            beep_attention();
            continue;
        }
        for (;;) {
            win_print(w, 24, 3, BLUE, LIGHTCYAN, "[_____________________]");
            r = field_edit(41, 12, 21, path_text, FIELD_TEXT);
            if (r == FIELD_ESC)
                return -1;
            if (r == FIELD_DOWN) {
                beep_attention();
                continue;
            }
            break;
        }
        if (r != FIELD_UP)
            return 0;
    }
}

// A catalogue at the new path that another program holds is left as it is
// (a look that only reads); the user hears at once why its tasks will refuse
// until that program lets go of it.
void warn_if_in_use()
{
    DbHandle* db = db_open_read(catalogue_name);
    if (db)
        db_close(db);
    else if (db_error == DB_ERR_IN_USE)
        db_error_box();
}

}  // namespace

// ---- Public functions: the file --------------------------------------------------------

bool settings_parse(std::string_view text, SettingsValues& out)
{
    out = SettingsValues{};
    size_t i = skip_space(text, 0);
    const size_t start = i;
    while (i < text.size() && !is_space(text[i]))
        ++i;
    const std::string_view word = text.substr(start, i - start);
    if (word.empty() || word.size() > DATA_DIR_MAX)
        return false;
    const char drive = word[0];
    if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) ||
        word.size() < 2 || word[1] != ':')
        return false;
    for (char c : word)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    // A hand-edited path may end in backslashes ("C:\DISKS\", "C:\"); the
    // catalogue's name is the path + "\zelnor", so they are dropped here.
    out.dir.assign(word);
    while (out.dir.size() > 2 && out.dir.back() == '\\')
        out.dir.pop_back();
    if (read_digit(text, i, out.printer))
        read_digit(text, i, out.stock);
    return true;
}

std::string settings_text()
{
    char line[DATA_DIR_MAX + 32];
    std::snprintf(line, sizeof line, "%s %i %i", data_dir, printer_type, label_stock);
    return line;
}

void settings_save()
{
    // The new text goes into a file beside the old one, which is closed
    // (flushed) and renamed over it: the old settings stay whole until then.
    const std::string temp = home_dir + "\\" + kSettingsTemp;
    const std::string text = settings_text();
    dos_unlink(temp.c_str());
    const int h = dos_creatnew(temp.c_str(), 0);
    bool ok = h >= 0;
    if (ok) {
        ok = dos_write(h, text.data(), text.size()) == static_cast<long>(text.size());
        ok = dos_close(h) == 0 && ok;
    }
    ok = ok && dos_replace(temp.c_str(), settings_path) == 0;
    if (!ok) {
        dos_unlink(temp.c_str());
        settings_fatal(std::string("Error in write file ") + settings_path + "\n", -1);
    }
}

void settings_load()
{
    if (home_dir.empty() && !current_directory(home_dir)) {
        vid_restore();
        std::fprintf(stderr, "Cannont find path: %s\n", dos_error_name(dos_error));
        dos_exit(-1);
    }
    std::snprintf(settings_path, sizeof settings_path, "%s\\%s", home_dir.c_str(),
                  kSettingsName);
    SettingsValues v;
    if (!settings_parse(read_or_create(), v)) {
        message_and_key("zelnr.ini is damaged ... the default settings are used. Press any key");
        v = SettingsValues{};
        v.dir = home_dir;
    }
    // Started from drive A: on a machine with a second floppy, a data
    // directory on a drive letter below C: other than A: goes to B:.
    const bool to_b = start_drive_no == 1 && logical_drives >= 2 && v.dir[0] != 'A' &&
                      v.dir[0] < 'C';
    if (to_b)
        v.dir[0] = 'B';
    set_data_dir(v.dir);
    printer_type = v.printer;
    label_stock = v.stock;
    if (to_b)
        settings_save();
    if (printer_type < 0 || printer_type > 3)
        printer_type = 0;
    if (label_stock < 0 || label_stock > 2)
        label_stock = 0;
    printer_select(printer_type, label_stock);
    show_data_path();
}

// ---- Public functions: the data path ---------------------------------------------------

std::string path_join(const char* drive, const char* path)
{
    std::string r(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0]))));
    r += ':';
    if (path[0] != '\\')
        r += '\\';
    r += path;
    while (r.size() > 2 && r.back() == '\\')
        r.pop_back();
    return r;
}

int make_dir(const char* dir)
{
    // A bare drive ("B:") exists when its root can be entered.
    std::string where(dir);
    if (where.size() == 2 && where[1] == ':')
        where += '\\';
    if (dos_chdir(where.c_str()) == 0 || dos_mkdir(where.c_str()) == 0)
        return 0;
    message_and_key("Path not found/Unable to create directory ...");
    return -1;
}

int make_path(const char* path)
{
    const std::string p(path);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i + 1] == '\\' && p[i] != ':' && make_dir(p.substr(0, i + 1).c_str()) != 0) {
            beep_error();
            return -1;
        }
    }
    if (make_dir(p.c_str()) != 0) {
        beep_error();
        return -1;
    }
    return 0;
}


int path_form()
{
    cursor_restore();
    Window* w = nullptr;
    if (win_create(w, 50, 9) < 0) {
        message_and_key("Cannot allocate more memory ... Press any key");
        cursor_hide();
        return -1;
    }
    win_shadow(w, &form_shadow, 3, DARKGRAY, 0xDB);
    win_border(w, &form_frame, 'D', 'D', BLACK, LIGHTCYAN);
    win_clear(w, &form_colors, BLACK, LIGHTCYAN, -1);
    draw_form(w);
    win_show(w, -1, 8, 1);
    const int result = edit_form(w);
    win_hide(w);
    win_free(w);
    cursor_hide();
    return result;
}

void path_change()
{
    for (;;) {
        std::string text;
        if (!read_settings_file(text)) {
            settings_load();
            continue;
        }
        if (path_form() != 0) {
            settings_load();
            return;
        }
        if (path_drive[0] == '\0') {
            beep_error();
            continue;
        }
        const std::string path = path_join(path_drive, path_text);
        if (make_path(path.c_str()) != 0)
            continue;
        set_data_dir(path);
        show_data_path();
        cursor_hide();
        settings_save();
        warn_if_in_use();
        return;
    }
}

void settings_forget_home()
{
    home_dir.clear();
}
