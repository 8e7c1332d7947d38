// The file manager: one directory in a scrolling list with a cursor bar, and
// the delete, copy, move, run, shell and help commands on the entry under it.
#include "filemgr/filemgr.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/catalog.h"
#include "cataloguing/dir_reader.h"
#include "platform/dos.h"
#include "screen/screen.h"

namespace {

constexpr int kPage = 12;  // interior rows of the list window

// Sort orders: the reader's switch and the title word.
struct SortOrder {
    const char* flag;
    const char* word;
};
constexpr SortOrder sort_orders[] = {
    {"/F", "Filename"}, {"/E", "Extension"}, {"/S", "Size"}, {"/D", "Date"}, {"/T", "Time"},
};

// The sort menu's own colours (literal numbers, the same on a monochrome
// display): items light cyan on blue, hot letters white, the bar black on
// white, a single frame black on light cyan.
const MenuColors sort_colors = {11, 1, 15, 0, 15};
FrameSpec sort_frame = {0, 11, 's', 's'};
ShadowSpec block_shadow = {3, 0, 0xDB};
constexpr int kAltS = -31;  // key_wait code of Alt-S
const uint16_t esc_exit[] = {KW_ESC, 0};
const MenuKeys menu_keys_esc = {KW_HOME, KW_END, KW_UP, KW_DOWN, KW_ENTER, 0, 0, 0, 0, esc_exit};

constexpr const char* sort_items[] = {"   by Filename   ", "   by File Extension",
                                      "   by File Size", "   by File Date", "   by File Time",
                                      nullptr};
constexpr int sort_hot[] = {6, 11, 11, 11, 11};

void out_of_memory_message()
{
    beep_error();
    msg_line("Cannot allocate more memory ... Press any key to continue");
    key_wait();
}

// The sort menu: the chosen order 0-4, or -1 (Esc, or no memory after its
// messages).
int choose_sort()
{
    static MenuDef def;
    def = menu_define(&sort_colors, &sort_frame, &block_shadow, &menu_keys_esc, 0, 11,
                      "\xB4 Sort Selection \xC3", sort_items, sort_hot);
    Window* menu = nullptr;
    if (menu_create(menu, &def, nullptr, 0, 0) != 0) {
        msg_line("Out of memory ... Press any key");
        key_wait();
        beep_error();
        msg_line("Out of memory ... Press any key");
        return -1;
    }
    win_show(menu, 45, 9, 1);
    const int choice = menu_select(menu);
    win_hide(menu);
    win_free(menu);
    return choice >= 0 && choice <= 4 ? choice : -1;
}

// dir_path split as _splitpath does: "A:", "\DOS\UTIL\", "*", ".*".
struct PathParts {
    std::string drive, dir, name, ext;
};

PathParts split_path(const std::string& path)
{
    PathParts p;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        p.drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    const size_t slash = rest.find_last_of('\\');
    if (slash != std::string::npos) {
        p.dir = rest.substr(0, slash + 1);
        rest = rest.substr(slash + 1);
    }
    const size_t dot = rest.find_last_of('.');
    if (dot != std::string::npos) {
        p.ext = rest.substr(dot);
        rest = rest.substr(0, dot);
    }
    p.name = rest;
    return p;
}

std::string make_path(const PathParts& p)
{
    std::string s = p.drive + p.dir;
    if (!p.dir.empty() && p.dir.back() != '\\')
        s += '\\';
    return s + p.name + p.ext;
}

// Gives a path without drive the current drive, and a directory part that is
// empty or relative ("A:*.*", "A:DOS\*.*") the drive's current directory in
// front, so that going up, going down and building file names all work on
// the directory that was actually listed.
void qualify(PathParts& p)
{
    if (p.drive.empty())
        p.drive = std::string(1, static_cast<char>('A' + dos_getdrive())) + ":";
    if (!p.dir.empty() && p.dir[0] == '\\')
        return;
    std::string cwd;
    const int drive = std::toupper(static_cast<unsigned char>(p.drive[0])) - 'A' + 1;
    if (dos_getcwd(drive, cwd) != 0)
        return;
    p.dir = "\\" + cwd + (cwd.empty() ? "" : "\\") + p.dir;
}

// The drive and directory of dir_path, ending in a backslash: "A:\DOS\".
std::string listed_directory()
{
    PathParts p = split_path(dir_path);
    qualify(p);
    std::string s = p.drive + p.dir;
    if (s.back() != '\\')
        s += '\\';
    return s;
}

// The full path of an entry of the listed directory.
std::string entry_path(const DirEntry& e)
{
    std::string s = listed_directory() + e.base;
    if (e.ext[0] != '\0')
        s = s + "." + e.ext;
    return s;
}

bool is_directory(const DirEntry& e)
{
    return e.attribute == DOSATTR_DIRECTORY;
}

bool is_parent(const DirEntry& e)
{
    return is_directory(e) && (e.base[0] == '\0' || e.base[0] == '.');
}

// The full-screen blank window under a child program.
Window* child_screen = nullptr;

void show_child_screen()
{
    if (win_create(child_screen, 80, 25) < 0) {
        child_screen = nullptr;
        out_of_memory_message();
        return;
    }
    win_clear(child_screen, nullptr, WHITE, BLACK, -1);
    win_show(child_screen, 0, 0, 1);
}

void restore_after_child()
{
    if (child_screen) {
        win_hide(child_screen);
        win_free(child_screen);
    }
    video_redraw();
    vid_blink(0);
    cat_status(record_count, "ADD");
    msg_line(" ");
}

// The listing: buffer, window and cursor state.
class Listing {
public:
    ~Listing() { release(); }

    // Reads dir_path in the sort order and builds the list. 1 listed, 0 the
    // directory is empty (the user was told), -1 no memory (told).
    int read(int sort)
    {
        release();
        sort_ = sort;
        msg_line("Reading ... Please wait");
        scr_show_now();  // the work below waits for no key
        const char* argv[] = {sort_orders[sort].flag, dir_path};
        dir_read(2, argv);
        if (dir_entry_count == 0) {
            msg_line("No file(s) or sub-directory(s) found.... Press any key");
            beep_error();
            key_wait();
            msg_line(" ");
            return 0;
        }
        msg_line(" ");
        if (vbuf_create(buffer_, 50, dir_entry_count + 4) < 0) {
            buffer_ = nullptr;
            out_of_memory_message();
            beep_error();
            return -1;
        }
        static VBufMode lines = {0, 0, 6, 0, 0, {}};
        buffer_->mode = &lines;
        vbuf_fill(buffer_, nullptr, BLACK, WHITE, -1);
        dir_list(buffer_);
        if (dir_file_count != 0 || dir_subdir_count != 0)
            vbuf_printf(buffer_, BLACK, WHITE, "\n %u Files, %lu Total Bytes, %u Sub-directories.\n",
                        static_cast<unsigned>(dir_file_count),
                        static_cast<unsigned long>(dir_total_bytes),
                        static_cast<unsigned>(dir_subdir_count));
        if (win_create(window_, 54, 15) < 0) {
            window_ = nullptr;
            out_of_memory_message();
            return -1;
        }
        win_shadow(window_, &block_shadow, 3, 0, 0xDB);
        static FrameSpec frame = {0, 15, 's', 's'};
        win_border(window_, &frame, 's', 's', BLACK, WHITE);
        win_clear(window_, nullptr, WHITE, WHITE, 0xDB);
        win_printf(window_, 2, 0, BLACK, WHITE, "\xB4 %-.28s \xB3 Sorted by %-.9s\xC3", dir_path,
                   sort_orders[sort].word);
        win_print(window_, -1, 13, BLACK, WHITE,
                  "\xB4 <ALT-H> = HELP \xB3 <ALT-S> = Select Sort \xC3");
        win_show(window_, -1, 4, 1);
        vbuf_view(window_, buffer_, 0, 0);
        selection_ = 0;
        row_ = 1;
        page_ = 0;
        bar(true);
        return 1;
    }

    void release()
    {
        if (window_) {
            win_hide(window_);
            win_free(window_);
        }
        if (buffer_)
            vbuf_free(buffer_);
        dir_free();
    }

    const DirEntry& selected() const { return *dir_entries[selection_]; }
    int sort() const { return sort_; }

    void down()
    {
        if (row_ == kPage && selection_ < dir_entry_count) {
            jump(kPage, page_ + 1);
        } else if (selection_ + 1 < dir_entry_count) {
            move_bar(1);
        } else {
            beep_error();
        }
    }

    void up()
    {
        if (page_ == 0 && row_ == 1) {
            beep_error();
        } else if (page_ > 0 && row_ <= 2) {
            jump(-kPage, page_ - 1);
        } else if (selection_ > 0) {
            move_bar(-1);
        } else {
            beep_error();
        }
    }

    void page_down()
    {
        if (selection_ < dir_entry_count && selection_ + kPage <= dir_entry_count + 4)
            jump(kPage, page_ + 1);
        else
            beep_error();
    }

    void page_up()
    {
        if (page_ == 0)
            beep_attention();
        else
            jump(-kPage, page_ - 1);
    }

    void home() { jump(-(dir_entry_count + 4), 0); }

    void end()
    {
        const int following = dir_entry_count - 1 - selection_;
        if (following > kPage)
            jump(following, dir_entry_count / kPage);
        else
            beep_error();
    }

private:
    void bar(bool on)
    {
        if (window_ && selection_ < dir_entry_count)
            dir_line(window_, row_, *dir_entries[selection_], on ? 1 : 0);
    }

    void move_bar(int by)
    {
        bar(false);
        selection_ += by;
        row_ += by;
        bar(true);
    }

    // Moves the view and puts the bar on the entry now at its top.
    void jump(int lines, int page)
    {
        bar(false);
        int top = win_scroll(window_, lines, BLACK, WHITE);
        if (top >= dir_entry_count)
            top = dir_entry_count - 1;
        selection_ = top < 0 ? 0 : top;
        row_ = 1;
        page_ = page;
        bar(true);
    }

    VBuffer* buffer_ = nullptr;
    Window* window_ = nullptr;
    int sort_ = 0;
    int selection_ = 0;
    int row_ = 1;
    int page_ = 0;
};

void press_key_message(const char* text)
{
    msg_line(text);
    key_wait();
    msg_line(" ");
}

// Enter: the parent or the selected directory, keeping the file pattern.
// false when the entry is no directory or the new path does not fit.
bool change_directory(const DirEntry& e)
{
    if (!is_directory(e)) {
        msg_line("Selected item NOT a SUB-DIRECTORY .. Press any key");
        beep_error();
        key_wait();
        msg_line(" ");
        return false;
    }
    const std::string path = fm_enter_path(dir_path, e);
    if (path.empty()) {
        beep_error();
        press_key_message("Path too long ... Press any key");
        return false;
    }
    std::snprintf(dir_path, sizeof dir_path, "%s", path.c_str());
    return true;
}

void operation_refused()
{
    beep_error();
    press_key_message("Cannot perform this operation on ITEM selected ... Press any key");
}

// A centred dialog box of the file manager.
Window* make_file_box(int width, int frame_bg)
{
    Window* box = nullptr;
    if (win_create(box, width, 7) < 0) {
        out_of_memory_message();
        return nullptr;
    }
    static FrameSpec frame;
    win_shadow(box, &block_shadow, 3, 0, 0xDB);
    win_border(box, &frame, 's', 's', BLACK, frame_bg);
    win_clear(box, nullptr, BLACK, CYAN, -1);
    return box;
}

// The delete dialog; true when it ran (the directory is read again).
bool delete_file(const DirEntry& e)
{
    if (is_directory(e)) {
        operation_refused();
        return false;
    }
    Window* box = make_file_box(34, LIGHTRED);
    if (!box)
        return false;
    msg_line(" ");
    win_print(box, -1, 0, BLACK, LIGHTRED, "\xB4 DELETE FILE \xC3");
    win_printf(box, -1, 2, WHITE, CYAN, "DELETE %8.8s.%3.3s", e.base, e.ext);
    beep_attention();
    win_print(box, -1, 3, YELLOW, CYAN, "ARE YOU SURE? <Y/N>");
    win_show(box, -1, -1, 1);
    for (;;) {
        const int k = key_wait();
        if (k == 'Y' || k == 'y') {
            // A volume label is no file: its name may be that of a real file
            // of the directory, which must not go in its place.
            if ((e.attribute & DOSATTR_VOLUME) != 0 || dos_unlink(entry_path(e).c_str()) != 0) {
                beep_error();
                msg_line("Error in deleting file ... Press any key");
                key_wait();
            }
            break;
        }
        if (k == 'N' || k == 'n')
            break;
    }
    win_hide(box);
    win_free(box);
    return true;
}

bool starts_with_nocase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The copy or move box with the destination template still empty.
void draw_copy_box(Window* box, const char* verb, const DirEntry& e)
{
    win_clear(box, nullptr, BLACK, CYAN, -1);
    win_printf(box, -1, 0, BLACK, LIGHTCYAN, "\xB4 %s FILE \xC3", verb);
    win_printf(box, -1, 2, WHITE, CYAN, "%s <%8.8s.%3.3s>", verb, e.base, e.ext);
    win_print(box, 3, 3, WHITE, CYAN, ("DESTINATION path> [" + std::string(40, '_') + "]").c_str());
}

// Asks for the destination in the box's template until it is not the source
// itself; the full destination, or "" when the user leaves with Esc.
std::string ask_destination(const Window* box, const std::string& source)
{
    for (;;) {
        msg_line("Enter 'DESTINATION PATH & Filename to copy file TO ...");
        char typed[41] = "";
        const int end = field_edit(box->left + 23, box->top + 4, 40, typed, FIELD_TEXT);
        msg_line(" ");
        if (end == FIELD_ESC)
            return std::string();
        const std::string destination = fm_destination_path(typed, source);
        if (!starts_with_nocase(destination, source))
            return destination;
        beep_error();
        press_key_message("Cannot COPY FILE onto itself ... Press any key");
    }
}

// The answer to "Is TO correct?": 'Y', 'N' or Esc (other keys are ignored).
int confirm_destination()
{
    msg_line("Is TO correct? <Y/N> ... <ESC> cancels");
    beep_attention();
    for (;;) {
        const int k = key_wait();
        if (k == 'Y' || k == 'y')
            return 'Y';
        if (k == 'N' || k == 'n')
            return 'N';
        if (k == KC_ESC)
            return k;
    }
}

// The copy or move dialog; true when it ran (the directory is read again).
bool copy_or_move(const DirEntry& e, int mode)
{
    if (is_directory(e)) {
        operation_refused();
        return false;
    }
    Window* box = make_file_box(65, LIGHTCYAN);
    if (!box)
        return false;
    const char* verb = mode == 1 ? "COPY" : "MOVE";
    const std::string source = entry_path(e);
    draw_copy_box(box, verb, e);
    win_show(box, -1, -1, 1);
    for (;;) {
        const std::string destination = ask_destination(box, source);
        if (destination.empty())
            break;
        win_printf(box, 3, 3, WHITE, CYAN, "              TO> [%s", destination.c_str());
        const int answer = confirm_destination();
        if (answer == 'Y') {
            msg_line(" ");
            file_copy(source.c_str(), destination.c_str(), mode);
        }
        if (answer != 'N')
            break;
        beep_attention();
        draw_copy_box(box, verb, e);  // and the destination is asked again
    }
    win_hide(box);
    win_free(box);
    msg_line(" ");
    return true;
}

void help_screen()
{
    Window* w = nullptr;
    if (win_create(w, 55, 18) < 0) {
        out_of_memory_message();
        return;
    }
    static FrameSpec frame;
    win_shadow(w, &block_shadow, 3, 0, 0xDB);
    win_border(w, &frame, 's', 's', BLACK, LIGHTCYAN);
    win_clear(w, nullptr, BLACK, CYAN, -1);
    struct Line {
        int col;
        int row;
        bool blue;
        const char* text;
    };
    static constexpr Line lines[] = {
        {-1, 2, true, "---- Place cursor bar on selected Item and ..."},
        {3, 3, false, "<F1>    Will DELETE selected item"},
        {3, 4, false, "<F2>    Will COPY item to DESTINATION"},
        {3, 5, false, "<F3>    Will MOVE selected item to DESTINATION"},
        {3, 6, false, "<ENTER> Will change to selected <DIR>"},
        {-1, 7, true, "------ Other Functions ------"},
        {3, 8, false, "<F8>    Run 'DOS' Shell"},
        {3, 9, false, "<F10>   Execute (Run) Selected Program"},
        {3, 10, false, "<ALT-S> Select New Sorting method"},
        {-1, 11, true, "------ CURSOR CTRL ------"},
        {3, 13, false, "<PgUP>/<PgDN> Next Page/Previous Page"},
        {3, 14, false, "<HOME>        First Page"},
        {3, 15, false, "<END>         Last Page"},
    };
    win_print(w, -1, 0, BLACK, LIGHTCYAN, "\xB4 HELP \xC3");
    for (const Line& l : lines)
        win_print(w, l.col, l.row, l.blue ? BLUE : WHITE, CYAN, l.text);
    win_printf(w, 3, 12, WHITE, CYAN, "<%c>/<%c>       Cursor Bar UP/DN", 0x18, 0x19);
    win_show(w, -1, 3, 1);
    key_wait();
    win_hide(w);
    win_free(w);
}

void dos_shell_command()
{
    show_child_screen();
    shell_run("\nType 'EXIT' to return to Zelnor\n");
    restore_after_child();
}

// The typed arguments of a program (at most 36 characters) into args.
void ask_arguments(char (&args)[37])
{
    msg_line("Command line arguments/<ENTER> = None: ");
    beep_attention();
    scr_print(40, 23, WHITE, BLUE, ("[" + std::string(36, '_') + "]").c_str());
    // As typed: an ordinary text field would make the first letter a capital.
    field_edit(42, 24, 36, args, FIELD_TEXT_ANY_CASE);
    msg_line(" ");
}

// Makes the directory of a program's full path the current directory of its
// drive (the current drive stays): true, or false after the message.
bool enter_program_directory(const std::string& path, bool batch)
{
    std::string dir = path.substr(0, path.find_last_of('\\') + 1);
    if (dir.size() > 3 && dir.back() == '\\')
        dir.pop_back();  // "A:\TOOLS", but the root stays "A:\"
    if (dos_chdir(dir.c_str()) == 0)
        return true;
    if (batch)
        beep_error();
    press_key_message("Problem in changing to directory ... Press any key");
    return false;
}

// F10: runs the program (COM, EXE) with the typed words as its arguments, or
// a batch file through the interpreter; the pause after it is the platform's.
void run_program(const DirEntry& e)
{
    if (is_directory(e)) {
        beep_error();
        press_key_message("Cannot EXECUTE a sub-directory!  Press any key");
        return;
    }
    std::string ext = e.ext;
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool batch = ext == "BAT";
    if (ext != "COM" && ext != "EXE" && !batch) {
        beep_error();
        press_key_message("Not an EXECUTABLE file ... Press any key");
        return;
    }
    const std::string path = entry_path(e);
    if (!enter_program_directory(path, batch))
        return;
    char args[37] = "";
    if (!batch)
        ask_arguments(args);
    show_child_screen();
    const int r = dos_exec(path.c_str(), args, nullptr, "\nPress any key ...");
    restore_after_child();
    if (r >= 0)
        return;
    if (batch) {
        beep_error();
        press_key_message("Unable to execute Command.com... Press any key");
    } else {
        msg_line("Error in execution of child process ... Press any key");
        beep_error();
        key_wait();
        msg_line(" ");
    }
}

}  // namespace

std::string fm_enter_path(const char* path, const DirEntry& e)
{
    PathParts p = split_path(path);
    qualify(p);
    if (is_parent(e)) {
        // Up one level: the directory part keeps everything up to and
        // including the backslash before its last component; the root stays.
        std::string dir = p.dir;
        if (dir.size() > 1 && dir.back() == '\\')
            dir.pop_back();
        const size_t slash = dir.find_last_of('\\');
        p.dir = slash == std::string::npos ? "\\" : dir.substr(0, slash + 1);
    } else {
        if (p.dir.empty() || p.dir.back() != '\\')
            p.dir += '\\';
        p.dir += e.base;
        if (e.ext[0] != '\0')
            p.dir = p.dir + "." + e.ext;
    }
    if (p.name.empty())
        p.name = "*";
    if (p.ext.empty())
        p.ext = ".*";
    const std::string result = make_path(p);
    return result.size() > static_cast<size_t>(DIR_PATH_MAX) ? std::string() : result;
}

std::string fm_destination_path(const std::string& typed, const std::string& source)
{
    const PathParts s = split_path(source);
    PathParts d = split_path(typed);
    if (d.drive.empty())
        d.drive = s.drive;
    if (d.dir.empty())
        d.dir = s.dir;
    const bool named = !d.name.empty() || !d.ext.empty();
    if (!named) {
        d.name = s.name;
        d.ext = s.ext;
    }
    std::string full = make_path(d);
    // A typed name that is an existing directory ("C:\TMP") receives the
    // file under its own name, as a copy into a directory does.
    uint8_t attrib = 0;
    if (named && dos_getattr(full.c_str(), attrib) == 0 && (attrib & DOSATTR_DIRECTORY) != 0)
        full += "\\" + s.name + s.ext;
    return full;
}

void shell_run(const char* banner)
{
    if (dos_shell(banner) < 0) {
        beep_error();
        msg_line("Unable to execute Command.com... Press any key");
        key_wait();
    }
}

int file_manager()
{
    int sort = choose_sort();
    if (sort < 0)
        return 0;
    Listing list;
    for (;;) {
        const int r = list.read(sort);
        if (r <= 0)
            return r;
        bool reread = false;
        while (!reread) {
            const int k = key_wait();
            switch (k) {
            case KC_DOWN: list.down(); break;
            case KC_UP: list.up(); break;
            case KC_PGDN: list.page_down(); break;
            case KC_PGUP: list.page_up(); break;
            case KC_HOME: list.home(); break;
            case KC_END: list.end(); break;
            case KC_ENTER:
                if (change_directory(list.selected()))
                    reread = true;
                break;
            case KC_F1:
                reread = delete_file(list.selected());
                break;
            case KC_F2:
            case KC_F3:
                reread = copy_or_move(list.selected(), k == KC_F2 ? 1 : 2);
                break;
            case KC_F8: dos_shell_command(); break;
            case KC_F10: run_program(list.selected()); break;
            case KC_ALT_H: help_screen(); break;
            case kAltS: {
                const int choice = choose_sort();
                if (choice < 0) {
                    list.release();
                    return 0;
                }
                sort = choice;
                reread = true;
                break;
            }
            case KC_ESC:
                list.release();
                return 0;
            default:
                beep_error();
                break;
            }
        }
    }
}
