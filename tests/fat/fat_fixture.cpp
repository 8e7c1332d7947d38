// Test support for the FAT back end (see fat_fixture.h).
#include "fat_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace fatt {

// Runs mkfs.fat, mtools and fsck.fat through a shell and turns what they print into values to hold
// against the back end. Commands go through sh, which pins the environment, with paths, labels and
// times quoted by q. Bytes enter an image by way of a host file and come out through mtools or the
// back end's own open, read and close. Tests pick media from this table by index, so its order
// matters. The 16M entry's cluster size follows from its arguments: 4 sectors of 512 bytes are
// 2048.
const ImageKind kImageKinds[4] = {
    {"360K", "-i 11111111", 360, 1024},
    {"720K", "-i 22222222", 720, 1024},
    {"1440K", "-i 33333333", 1440, 512},
    {"16M-FAT16", "-F 16 -s 4 -i 44444444", 16384, 2048},
};

std::string q(const std::string& s) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string sh(const std::string& cmd, int* rc) {
    // The assignments reach just the first program of cmd, so a pipe or a second command would run
    // without them. UTC makes touch, mcopy and mdir agree on times.
    const std::string full = "MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C " + cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    std::string out;
    if (!p) {
        if (rc) *rc = -1;
        return out;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    // A command ended by a signal has no exit status and gives -1, as a failed popen does.
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/zelnor-fat-XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
    // The expectation is not an ASSERT, because that returns from the function, which gtest does
    // not allow in a constructor.
    EXPECT_NE(d, nullptr);
}

TempDir::~TempDir() {
    // When mkdtemp failed, path_ is /tmp itself, which must not be deleted.
    if (path_ != "/tmp") sh("rm -rf " + q(path_));
}

std::string make_image(const TempDir& t, const ImageKind& kind, const std::string& name,
                       const std::string& label) {
    const std::string img = t.file(name);
    std::string cmd = "mkfs.fat -C " + std::string(kind.mkfs_args);
    if (!label.empty()) cmd += " -n " + q(label);
    int rc = 0;
    const std::string out = sh(cmd + " " + q(img) + " " + std::to_string(kind.kilobytes), &rc);
    EXPECT_EQ(rc, 0) << out;
    return img;
}

std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat after
        // short periods, so the byte is taken from bits 16 to 23.
        x = x * 1103515245u + 12345u;
        s[i] = char(x >> 16);
    }
    return s;
}

void write_host_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_TRUE(bool(out)) << path;
}

// A file that cannot be opened gives an empty string and no test failure.
std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put_file(const std::string& image, const std::string& dos_path, const std::string& bytes,
              const std::string& mtime) {
    const std::string host = image + ".put";
    write_host_file(host, bytes);
    int rc = 0;
    // The date is set before the copy because mcopy -m carries the host file's modification time
    // into the image.
    std::string out = sh("touch -d " + q(mtime) + " " + q(host), &rc);
    EXPECT_EQ(rc, 0) << out;
    out = sh("mcopy -o -m -i " + q(image) + " " + q(host) + " " + q("::/" + dos_path), &rc);
    EXPECT_EQ(rc, 0) << dos_path << ": " << out;
    std::remove(host.c_str());
}

MdirListing mdir(const std::string& image, const std::string& dos_dir) {
    MdirListing l;
    int rc = 0;
    l.raw = sh("mdir -a -i " + q(image) + " " + q("::/" + dos_dir), &rc);
    l.ok = rc == 0;
    // Groups are base name, extension, size or <DIR>, year, month, day, hour, minute and long
    // name. The last is optional and reads as empty when absent.
    static const std::regex entry(
        R"(^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4})-(\d\d)-(\d\d) +(\d+):(\d\d) ?(?: (.*))?$)");
    static const std::regex label(R"(^ Volume in drive : is (.*)$)");
    static const std::regex free(R"(^ +([\d ]+) bytes free)");
    std::istringstream in(l.raw);
    std::string line;
    auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, label)) {
            l.label = trim(m[1]);
        } else if (std::regex_search(line, m, free)) {
            // The total is printed in groups of digits: "1 213 952" becomes 1213952.
            std::string digits;
            for (char c : std::string(m[1])) if (c != ' ') digits += c;
            l.free_bytes = std::stoull(digits);
        } else if (std::regex_match(line, m, entry)) {
            MdirEntry e;
            const std::string base = trim(m[1]), ext = trim(m[2]);
            // The padded columns "README  " and "TXT" give README.TXT; "." has no extension and so
            // gets no extra dot.
            e.name = ext.empty() ? base : base + "." + ext;
            for (char& c : e.name) c = char(std::toupper(uint8_t(c)));
            e.dir = m[3] == "<DIR>";
            e.size = e.dir ? 0 : uint32_t(std::stoul(m[3]));
            e.year = std::stoi(m[4]);
            e.month = std::stoi(m[5]);
            e.day = std::stoi(m[6]);
            e.hour = std::stoi(m[7]);
            e.minute = std::stoi(m[8]);
            e.long_name = trim(m[9]);
            l.entries.push_back(e);
        }
    }
    return l;
}

std::map<std::string, uint8_t> mattrib(const std::string& image, const std::string& dos_dir) {
    std::map<std::string, uint8_t> out;
    const std::string dir = dos_dir.empty() ? "::/" : "::/" + dos_dir + "/";
    std::istringstream in(sh("mattrib -i " + q(image) + " " + q(dir + "*")));
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("::/");
        // The attribute letters sit in fixed columns up to index 7, so shorter lines, and messages
        // without a path, are passed over.
        if (line.size() < 8 || at == std::string::npos) continue;
        uint8_t a = 0;
        if (line[2] == 'A') a |= DOSATTR_ARCHIVE;
        if (line[5] == 'S') a |= DOSATTR_SYSTEM;
        if (line[6] == 'H') a |= DOSATTR_HIDDEN;
        if (line[7] == 'R') a |= DOSATTR_READONLY;
        std::string name = line.substr(at + 3);
        // For a file in the root, rfind finds no slash and returns npos; adding 1 wraps to 0 and
        // keeps the whole name.
        name = name.substr(name.rfind('/') + 1);
        out[name] = a;
    }
    return out;
}

std::string mtype(const std::string& image, const std::string& dos_path) {
    // sh joins stderr to the output, so a failed copy returns the error text instead of contents.
    return sh("mcopy -n -i " + q(image) + " " + q("::/" + dos_path) + " -");
}

bool fsck_clean(const std::string& image, std::string* out) {
    int rc = 0;
    const std::string text = sh("fsck.fat -n " + q(image), &rc);
    if (out) *out = text;
    // A clean image: status 0 and nothing but the banner and the summary line.
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // The line count catches remarks that fsck.fat prints while still ending with status 0.
    return rc == 0 && lines <= 2;
}

platform::DosPath dp(const std::string& slash_path) {
    platform::DosPath p;
    std::string part;
    std::istringstream in(slash_path);
    while (std::getline(in, part, '/'))
        if (!part.empty()) p.push_back(part);
    return p;
}

std::string backend_read(platform::DriveBackend& b, const std::string& path, int& rc) {
    std::unique_ptr<platform::DriveFile> f;
    std::string out;
    rc = b.open(dp(path), platform::OpenAccess::read, f);
    if (rc != 0) return out;
    // With 1024-byte clusters the second read covers bytes 1000 to 1999 and crosses the boundary
    // at 1024.
    char buf[1000];  // not a power of two, so reads straddle clusters
    for (;;) {
        uint32_t got = 0;
        rc = f->read(buf, sizeof buf, got);
        if (rc != 0 || got == 0) break;
        out.append(buf, got);
    }
    const int rc_close = f->close();
    // The first error wins; bytes read before a failure are still returned.
    if (rc == 0) rc = rc_close;
    return out;
}

int backend_write(platform::DriveBackend& b, const std::string& path, const std::string& bytes) {
    std::unique_ptr<platform::DriveFile> f;
    if (int rc = b.create(dp(path), 0, false, f)) return rc;
    uint32_t put = 0;
    int rc = f->write(bytes.data(), uint32_t(bytes.size()), put);
    // A short write that reports success counts as a full disk. The file is closed either way.
    if (rc == 0 && put != bytes.size()) rc = DOSERR_DISK_FULL;
    const int rc_close = f->close();
    return rc != 0 ? rc : rc_close;
}

}  // namespace fatt
