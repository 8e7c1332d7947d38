// Shared set-up for the file manager tests.
#include "fm_support.h"

#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The screens are built once per process; later calls of fm_start reset just the state around
// them.
bool started = false;
// Keys queued since fm_start. keys and text must raise it by exactly what they push, or page_at
// looks up the wrong wait.
size_t pushed = 0;
std::map<size_t, Page> waits;  // keys still queued -> page at that wait
// Message line texts in order, without repeats in a row, for transcript.
std::vector<std::string> messages;

Page page_now()
{
    Page p;
    for (int r = 0; r < VIDEO_ROWS; ++r) {
        p.rows.push_back(headless_text(r));
        std::string a;
        // The colour byte is stored as a char and turned back by Page::attr, so values above 0x7F
        // survive.
        for (int c = 0; c < VIDEO_COLS; ++c)
            a += static_cast<char>(headless_attr(c, r));
        p.attrs.push_back(a);
    }
    return p;
}

void record_wait()
{
    Page p = page_now();
    std::string m = p.rows[23];
    while (!m.empty() && m.back() == ' ')
        m.pop_back();
    if (messages.empty() || messages.back() != m)
        messages.push_back(m);
    // A wait can call the hook several times with the same number of keys left. The last page
    // replaces the earlier ones, so the finished screen is kept.
    waits[headless_keys_left()] = std::move(p);
}

int count_events(const std::string& e)
{
    int n = 0;
    for (const std::string& s : headless_events())
        n += s == e;
    return n;
}

}  // namespace

void fm_start()
{
    // If building the screens fails, started stays false and the next call tries again. The ASSERT
    // leaves this function but not the test that called it.
    if (!started) {
        video_use_headless();
        video_open();
        vid_init();
        scr_capture();
        ASSERT_TRUE(build_screens());
        fill_fixed_windows();
        started = true;
    }
    headless_reset();
    headless_on_dry(false);
    // The variables go before dos_init_drives, which has to run again for the change to take
    // effect.
    unsetenv("ZELNOR_DRIVE_A");
    unsetenv("ZELNOR_DRIVE_B");
    dos_init_drives();
    dos_set_crit_handler(nullptr);
    pushed = 0;
    waits.clear();
    messages.clear();
    // Set after the clearing above, so that the first page recorded belongs to the new run.
    video_set_tick_hook(record_wait);
}

void fm_map(char drive, const std::string& host_path)
{
    const std::string var = std::string("ZELNOR_DRIVE_") + drive;
    setenv(var.c_str(), host_path.c_str(), 1);
    dos_init_drives();
}

void fm_unmap(char drive)
{
    const std::string var = std::string("ZELNOR_DRIVE_") + drive;
    unsetenv(var.c_str());
    dos_init_drives();
}

std::string scratch(const std::string& name)
{
    return (fs::current_path() / name).string();
}

bool fm_map_image(char drive, const std::string& file, const std::vector<fixture::FatNode>& root)
{
    std::error_code ec;
    fs::remove(scratch(file), ec);  // also one left read-only by a test before
    // On failure the drive keeps its former mapping; callers must check the result.
    if (!fixture::write_fat_image(scratch(file), root))
        return false;
    fm_map(drive, scratch(file));
    return true;
}

std::string fm_map_dir(char drive, const std::string& name)
{
    const std::string path = scratch(name);
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(path);
    // The drive is mapped with a trailing slash, but the path is returned without one, so callers
    // add "/NAME" themselves.
    fm_map(drive, path + "/");
    return path;
}

void keys(std::initializer_list<uint16_t> words)
{
    headless_push_keys(words);
    pushed += words.size();
}

void text(const std::string& t)
{
    headless_push_text(t);
    // Each byte counts as one key.
    pushed += t.size();
}

// Names the next key to be pushed: after three keys it returns 3, the index of the fourth.
size_t mark() { return pushed; }

uint8_t Page::attr(int col, int row) const
{
    return static_cast<uint8_t>(attrs[static_cast<size_t>(row)][static_cast<size_t>(col)]);
}

bool Page::has(const std::string& t) const
{
    // Looks at one row at a time, so a text broken over two rows is not found.
    for (const std::string& r : rows)
        if (r.find(t) != std::string::npos)
            return true;
    return false;
}

std::string Page::dump() const
{
    std::string s;
    for (const std::string& r : rows)
        s += "  |" + r + "|\n";
    return s;
}

// Call it after the run, when no more keys will be pushed. With 5 keys in all and mark 3, it takes
// the page seen while 5 - 3 = 2 keys were queued.
Page page_at(size_t m)
{
    // While waiting for the key pushed at mark m, pushed - m keys were queued.
    const auto it = waits.find(pushed - m);
    if (it == waits.end()) {
        ADD_FAILURE() << "the program never waited for key " << m << "\n" << transcript();
        // A blank page of full size lets the caller go on cutting rows and reading colours after
        // the failure has been noted.
        return Page{std::vector<std::string>(VIDEO_ROWS, std::string(VIDEO_COLS, ' ')),
                    std::vector<std::string>(VIDEO_ROWS, std::string(VIDEO_COLS, '\0'))};
    }
    return it->second;
}

bool seen(const std::string& t)
{
    for (const auto& w : waits)
        if (w.second.has(t))
            return true;
    return false;
}

std::string transcript()
{
    std::string s;
    for (const std::string& m : messages)
        s += "  > " + m + "\n";
    return s;
}

// beep_error sounds 800 Hz then 400 Hz; its first tone is stretched to the
// 75 ms minimum.
int error_beeps() { return count_events("tone 400 90"); }
int attention_beeps() { return count_events("tone 1000 100"); }

// The list window's text area: 12 rows from screen row 5 and 50 columns from column 15.
std::vector<std::string> list_rows(const Page& p)
{
    std::vector<std::string> out;
    for (int r = 5; r <= 16; ++r)
        out.push_back(p.rows[static_cast<size_t>(r)].substr(15, 50));
    return out;
}

int bar_row(const Page& p)
{
    // Both end columns, 15 and 64, must have the bar's colour, so a bar that covers part of a row
    // does not count.
    for (int r = 5; r <= 16; ++r)
        if (p.attr(15, r) == 0x3F && p.attr(64, r) == 0x3F)
            return r - 5;
    return -1;
}

std::string row_name(const std::string& row)
{
    // The base is in columns 1 to 8 and the extension in 10 to 12. Tags such as <PARENT> start at
    // column 15 or later and so stay out of the name; a blank row gives an empty string.
    std::string base = row.substr(1, 8);
    std::string ext = row.substr(10, 3);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

bool write_file(const std::string& path, const std::string& data)
{
    // Binary mode keeps line ends such as the "\r\n" of a batch file as given.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return bool(out);
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which runs() takes as no runs.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool host_exists(const std::string& path) { return fs::exists(path); }

bool dos_entry(const std::string& dos_path, uint8_t& attr, uint16_t& date, uint16_t& time,
               uint32_t& size)
{
    DosFind f;
    // When nothing is found, the four results keep the caller's values.
    if (dos_findfirst(dos_path.c_str(), 0x27, f) != 0)
        return false;
    attr = f.attrib;
    date = f.wr_date;
    time = f.wr_time;
    size = f.size;
    return true;
}
