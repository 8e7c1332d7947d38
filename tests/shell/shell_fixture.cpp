// The in-process program fixture.
#include "shell_fixture.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbengine/db.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "shell/shell_globals.h"
#include "shell/shell_internal.h"

namespace fs = std::filesystem;

namespace {

std::vector<Page> recorded;
fs::path scratch;
bool started = false;

void record_hook()
{
    clock_tick();
    recorded.push_back(page_now());
}

}  // namespace

Page page_now()
{
    Page p;
    for (int r = 0; r < VIDEO_ROWS; ++r)
        p[static_cast<size_t>(r)] = headless_text(r);
    return p;
}

std::string row_text(int r)
{
    return headless_text(r);
}

std::string text_at(int col, int r, size_t len)
{
    return headless_text(r).substr(static_cast<size_t>(col), len);
}

uint8_t attr_at(int col, int r)
{
    return headless_attr(col, r);
}

void record_pages()
{
    recorded.clear();
    video_set_tick_hook(record_hook);
}

const std::vector<Page>& recorded_pages()
{
    return recorded;
}

bool seen(const std::string& text, int r)
{
    for (const Page& p : recorded)
        for (int i = 0; i < VIDEO_ROWS; ++i)
            if ((r < 0 || r == i) && p[static_cast<size_t>(i)].find(text) != std::string::npos)
                return true;
    return false;
}

// The host file for a name, found as DOS finds it: without regard to case
// in each component (the program creates upper-case names).
static fs::path find_host(const std::string& name)
{
    fs::path at = scratch;
    for (const fs::path& part : fs::path(name)) {
        fs::path next = at / part;
        if (!fs::exists(next) && fs::is_directory(at)) {
            std::string want = part.string();
            for (char& c : want)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const auto& e : fs::directory_iterator(at)) {
                std::string have = e.path().filename().string();
                for (char& c : have)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (have == want)
                    next = e.path();
            }
        }
        at = next;
    }
    return at;
}

std::string host_path(const std::string& name)
{
    return (scratch / name).string();
}

std::string read_host(const std::string& name)
{
    std::ifstream in(find_host(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_host(const std::string& name, const std::string& text)
{
    std::ofstream out(scratch / name, std::ios::binary | std::ios::trunc);
    out << text;
}

bool exists_host(const std::string& name)
{
    return fs::exists(find_host(name));
}

std::string show(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The directory every test empties and uses as drive C:. ctest runs each
// program in a scratch directory of its own (build/testwork/<name>); started
// by hand anywhere else, the program moves into a fresh temporary directory
// first, so that emptying "the start directory" can never touch a source tree
// or a build.
static fs::path scratch_dir()
{
    static fs::path dir;
    if (dir.empty()) {
        const fs::path cwd = fs::current_path();
        if (cwd.parent_path().filename() == "testwork") {
            dir = cwd;
        } else {
            char tmpl[] = "/tmp/zelnor-shell-test.XXXXXX";
            const char* made = ::mkdtemp(tmpl);
            dir = made ? fs::path(made) : cwd / "zelnor-shell-test";
            fs::create_directories(dir);
            fs::current_path(dir);
        }
    }
    return dir;
}

void ShellTest::SetUp()
{
    scratch = scratch_dir();
    fs::current_path(scratch);
    for (const auto& e : fs::directory_iterator(scratch))
        fs::remove_all(e.path());
    video_use_headless();
    headless_reset();
    dos_fake_clock(true, DosDate{kTestYear, kTestMonth, kTestDay, 2},
                   10 * 3600 + 30 * 60 + 15);
    headless_set_ticks(kTestTicks);
    dos_init_drives();
    settings_forget_home();
    title_step_ms = 7;  // tells the title's steps from other delays
    title_line_ms = 3;
    recorded.clear();
    started = false;
}

void ShellTest::TearDown()
{
    if (started)
        shell_shutdown();
    free_screens();
    win_free_all();
    db_shutdown();
    video_set_tick_hook(nullptr);
    dos_fake_clock(false);
    headless_reset();
}

void ShellTest::start()
{
    headless_push_text("x");  // ends the title
    shell_startup();
    started = true;
}
