// zelnor-db export: every record of a database as CSV (RFC 4180) or JSON
// Lines, its texts converted from code page 437 to UTF-8. Any database of the
// engine can be exported; the field names come from its data file.
#include "tools/lib/zdb_verbs.h"

#include "dbengine/db.h"
#include "platform/dos.h"
#include "tools/lib/zdb_path.h"
#include "tools/lib/zdb_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: zelnor-db export BASE --format csv|json [--index NAME]\n";

enum class Format { csv, json };

struct Options {
    std::string base;
    std::string dos_base;  // base as a DOS path (messages name base)
    Format format = Format::csv;
    std::string index;  // "" = data-file order
};

bool parse_options(int argc, char** argv, Options& o) {
    bool format_given = false;
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) {
        const std::string w = argv[i];
        if ((w == "--format" || w == "--index") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (w == "--index") {
                o.index = v;
            } else if (v == "csv" || v == "json") {
                o.format = v == "csv" ? Format::csv : Format::json;
                format_given = true;
            } else {
                return zdb_fail("--format wants csv or json"), false;
            }
        } else if (w.rfind("--", 0) == 0) {
            return zdb_fail("unknown option " + w + " (or its value is missing)"), false;
        } else {
            words.push_back(w);
        }
    }
    if (words.size() != 1) return zdb_fail("export wants one BASE"), false;
    if (!format_given) return zdb_fail("export wants --format csv or --format json"), false;
    o.base = words[0];
    return true;
}

// An RFC 4180 field: quoted when it holds a comma, a quote or a line break,
// quotes doubled inside.
void csv_field(std::string& line, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// A JSON string. The text is UTF-8 from the CP437 table, which turns every
// byte below 0x20 into a glyph; escapes are still written for any control
// character so that the output is valid whatever the table holds.
void json_string(std::string& line, const std::string& text) {
    line += '"';
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            line += esc;
        } else {
            line += c;
        }
    }
    line += '"';
}

struct Writer {
    Format format;
    std::vector<std::string> names;  // UTF-8 field names

    void header() const {
        if (format != Format::csv) return;
        std::string line;
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) line += ',';
            csv_field(line, names[i]);
        }
        emit(line);
    }
    void record(char* const* fields) const {
        std::string line;
        if (format == Format::json) line += '{';
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string v = zdb_cp437_to_utf8(fields[i] ? fields[i] : "");
            if (i) line += ',';
            if (format == Format::csv) {
                csv_field(line, v);
            } else {
                json_string(line, names[i]);
                line += ':';
                json_string(line, v);
            }
        }
        if (format == Format::json) line += '}';
        emit(line);
    }
    void emit(std::string& line) const {
        line += format == Format::csv ? "\r\n" : "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    void emit(std::string&& line) const { emit(line); }
};

// Writes every record of ix (counted in written); -3 at the end, -1 on an
// engine failure.
int export_records(DbHandle* db, IndexHandle* ix, const Writer& w, long long& written) {
    std::vector<char> buf;
    std::vector<char*> fields(w.names.size() + 1);
    int r = db_first(db, ix);
    while (r == 1) {
        int size = 0;
        if ((r = db_record_size(db, ix, &size)) != 1) break;
        buf.resize(size_t(size) + 1);
        if ((r = db_read(db, ix, fields.data(), buf.data(), int(buf.size()))) != 1) break;
        w.record(fields.data());
        ++written;
        r = db_next(db, ix);
    }
    return r == -3 ? -3 : -1;
}

int export_base(const Options& o) {
    DbHandle* db = db_open_read(o.dos_base.c_str());  // only read: nothing is written
    if (!db) return zdb_engine_fail(o.base);
    if (db_error != 0 && !o.index.empty()) {
        const int error = db_error;
        db_close(db);
        db_error = error;
        return zdb_engine_fail(o.base + ": index file");
    }
    IndexHandle* ix = idx_get(db, o.index.empty() ? db_physical_index : o.index.c_str());
    Writer w{o.format, {}};
    for (int i = 0; ix && i < db_field_count(db); ++i)
        w.names.push_back(zdb_cp437_to_utf8(db_field_name(db, i)));
    if (!ix) {
        const int error = db_error;
        db_close(db);
        db_error = error;
        return zdb_engine_fail(o.base + ": index " + o.index);
    }
    w.header();
    int code = 0;
    long long written = 0;
    const int walked = export_records(db, ix, w, written);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) code = zdb_fail("write error on output");
    if (walked != -3) code = zdb_walk_fail(db, o.base + ": export", written);
    if (db_close(db) != 1 && code == 0) code = zdb_engine_fail(o.base + ": close");
    return code;
}

}  // namespace

int zdb_export(int argc, char** argv) {
    if (zdb_wants_help(argc, argv)) return std::fputs(kUsage, stdout), 0;
    Options o;
    if (!parse_options(argc, argv, o)) return std::fputs(kUsage, stderr), 2;
    bool own_engine = false;
    if (!zdb_engine_start(22, own_engine)) return 2;
    if (!zdb_dos_path(o.base, ZdbPathKind::old_base, o.dos_base)) return zdb_engine_stop(own_engine, 2);
    return zdb_engine_stop(own_engine, export_base(o));
}
