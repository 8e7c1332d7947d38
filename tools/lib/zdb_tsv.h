// Catalogue records as TSV lines, read from a file one line at a time (the
// whole file is never held): the 27 fields of a record in record order,
// tab-separated, CR LF or LF line ends, texts in UTF-8 (stored as code page
// 437) or CP437 bytes; a first line of the field names is skipped. Each line
// is checked as it is read.
#pragma once

#include <string>
#include <vector>

class ZdbTsvReader {
public:
    ZdbTsvReader() = default;
    ZdbTsvReader(const ZdbTsvReader&) = delete;
    ZdbTsvReader& operator=(const ZdbTsvReader&) = delete;
    ~ZdbTsvReader() { close(); }

    // Opens the DOS file path, named `name` in messages. false after a
    // message on stderr.
    bool open(const std::string& path, const std::string& name);
    // The next record's fields (exactly 27): 1, 0 at the end of the file, or
    // -1 after a message ("rows.tsv:7: 3 fields, want 27", a read error).
    int next(std::vector<std::string>& fields);
    // The file's length when it was opened (a second pass can tell whether
    // the file changed in between).
    long length() const { return length_; }
    void close();

private:
    bool fill();  // reads more of the file into buf_; false at its end or on an error
    int bad_line(const std::string& what);

    int fd_ = -1;
    std::string name_;
    std::string buf_;      // bytes read, not yet taken (at_ is the first)
    size_t at_ = 0;
    bool end_ = false;     // the file has no more bytes
    bool failed_ = false;  // a read failed (message given)
    long line_no_ = 0;
    long length_ = 0;
};
