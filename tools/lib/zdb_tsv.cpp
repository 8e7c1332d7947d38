// TSV records read a line at a time, each checked against the catalogue's
// fields as it is read.
#include "tools/lib/zdb_tsv.h"

#include "catalog/cat_schema.h"
#include "platform/dos.h"
#include "tools/lib/zdb_path.h"
#include "tools/lib/zdb_text.h"

#include <cctype>
#include <cstring>

namespace {

constexpr size_t kChunkBytes = 65536;
// No record line comes near this (27 fields of at most 70 characters); a
// longer run without a line end is refused instead of being gathered.
constexpr size_t kMaxLineBytes = 65536;

// n tabs give n + 1 fields, empty ones included: "a", tab, tab, "b" gives "a", "" and "b". An
// empty line gives one empty field, which next() then refuses for its count.
void split_tabs(const std::string& line, std::vector<std::string>& f) {
    f.clear();
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return;
        at = tab + 1;
    }
}

bool is_header(const std::vector<std::string>& f) {
    if (f.size() != size_t(CAT_FIELD_COUNT)) return false;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) {
        const std::string& a = f[size_t(i)];
        const char* b = cat_fields[i].name;
        if (a.size() != std::strlen(b)) return false;
        // Only the file's letters are lowered, so a name in cat_fields matches only if it is
        // spelled in lower case.
        for (size_t k = 0; k < a.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(a[k])) != b[k]) return false;
    }
    return true;
}

}  // namespace

bool ZdbTsvReader::open(const std::string& path, const std::string& name) {
    // Closing first lets one reader make a second pass: buffer, line number and flags start
    // afresh.
    close();
    name_ = name;
    fd_ = dos_open(path.c_str(), DOS_O_RDONLY);
    if (fd_ < 0) return zdb_fail("cannot open " + name + ": " + zdb_dos_problem(dos_error)), false;
    length_ = dos_filelength(fd_);
    return true;
}

void ZdbTsvReader::close() {
    if (fd_ >= 0) dos_close(fd_);
    fd_ = -1;
    buf_.clear();
    at_ = 0;
    end_ = failed_ = false;
    line_no_ = 0;
}

bool ZdbTsvReader::fill() {
    if (end_ || failed_) return false;
    // Dropping the taken bytes moves the rest to the front, so a position in buf_ found before
    // this call is stale after it.
    buf_.erase(0, at_);
    at_ = 0;
    char chunk[kChunkBytes];
    const long n = dos_read(fd_, chunk, sizeof chunk);
    if (n < 0) {
        // Stays set until close(), so later next() calls return -1 without a second message.
        failed_ = true;
        zdb_fail(name_ + ": cannot read: " + zdb_dos_problem(dos_error));
        return false;
    }
    if (n == 0) end_ = true;
    buf_.append(chunk, size_t(n));
    return n > 0;
}

int ZdbTsvReader::bad_line(const std::string& what) {
    zdb_fail(name_ + ":" + std::to_string(line_no_) + ": " + what);
    return -1;
}

int ZdbTsvReader::next(std::vector<std::string>& f) {
    for (;;) {
        size_t end = buf_.find('\n', at_);
        while (end == std::string::npos) {
            if (buf_.size() - at_ > kMaxLineBytes)
                return ++line_no_, bad_line("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
            // A count from at_, not a position, because fill() shifts the buffer. With at_ 60000
            // and 65536 bytes held, 5536 are searched; after the fill at_ is 0 and the search goes
            // on at 5536.
            const size_t searched = buf_.size() - at_;
            if (!fill()) break;
            end = buf_.find('\n', at_ + searched);
        }
        if (failed_) return -1;
        // Nothing is left after the last line end, so no empty record is made of it.
        if (end == std::string::npos && at_ >= buf_.size()) return 0;
        if (end == std::string::npos) end = buf_.size();  // a last line without a line end
        // The test in the loop sees only text without a line end. With 65000 bytes pending and the
        // line end 5000 bytes into the next chunk, the line has 70000 bytes and is caught only
        // here.
        if (end - at_ > kMaxLineBytes)
            return ++line_no_, bad_line("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
        std::string line = buf_.substr(at_, end - at_);
        at_ = end < buf_.size() ? end + 1 : end;
        ++line_no_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // verb_load hands the fields on as C strings, which a NUL would cut short.
        if (line.find('\0') != std::string::npos) return bad_line("NUL byte in a field");
        split_tabs(line, f);
        // Converted before the length test, so that max_chars is compared with CP437 bytes: "é" is
        // two bytes in UTF-8 but counts as one.
        for (std::string& field : f) field = zdb_utf8_to_cp437(field);
        if (line_no_ == 1 && is_header(f)) continue;
        if (f.size() != size_t(CAT_FIELD_COUNT))
            return bad_line(std::to_string(f.size()) + " fields, want " + std::to_string(CAT_FIELD_COUNT));
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            if (f[size_t(i)].size() > size_t(cat_fields[i].max_chars))
                return bad_line(std::string("field ") + cat_fields[i].name + " has " +
                                std::to_string(f[size_t(i)].size()) + " characters, at most " +
                                std::to_string(cat_fields[i].max_chars));
        return 1;
    }
}
