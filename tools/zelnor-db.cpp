// zelnor-db: creates, loads, dumps, searches, checks and measures catalogue
// databases from the command line, through the same engine and schema as the
// program. Exit codes: 0 done, 1 check found faults / no exact match, 2 bad
// input or an engine failure (one line on stderr), 3 the catalogue is in use
// by another program (one line on stderr; nothing changed), 4 dump or export
// stopped at damaged data (where, on stderr). The verbs that only read open
// the catalogue read-only.
#include "catalog/cat_schema.h"
#include "dbengine/db.h"
#include "platform/dos.h"
#include "tools/lib/zdb_path.h"
#include "tools/lib/zdb_tsv.h"
#include "tools/lib/zdb_text.h"
#include "tools/lib/zdb_verbs.h"
#include "zelnor_version.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// ---- Local constants and types --------------------------------------------------------

constexpr const char* usage_text =
    "usage: zelnor-db [--buffers N] VERB BASE ...   (or --help, --version)\n"
    "  create BASE [--force]          new empty catalogue (27 fields, 11 indexes);\n"
    "                                 refuses an existing one unless --force\n"
    "  load BASE FILE.tsv             add one record per line: the 27 fields in\n"
    "                                 record order, tab-separated, in UTF-8 (or\n"
    "                                 code page 437 bytes); a first line of field\n"
    "                                 names is skipped\n"
    "  dump BASE [--index NAME]       records as TSV in UTF-8 (data-file order, or by\n"
    "                                 index); every byte is shown as its code page\n"
    "                                 437 glyph, control bytes included\n"
    "  find BASE INDEX KEY...         records whose key equals KEY... (fewer keys\n"
    "                                 than the index has match as a prefix), as dump\n"
    "  check BASE                     walk both files; one line per fault, exit 1\n"
    "  stats BASE                     blocks, tree height, keys, records, free space\n"
    "  catalogue BASE IMAGE... [--disk N] [--tray T] [--title TEXT] [--category TEXT]\n"
    "            [--subject TEXT] [--comment TEXT] [--summary] [--replace]\n"
    "                                 read each FAT image (or host directory) as the\n"
    "                                 cataloguing task does and store its records\n"
    "  export BASE --format csv|json [--index NAME]\n"
    "                                 every record as CSV or JSON Lines, in UTF-8\n"
    "  render [FILE.PRN] --printer TYPE [--stock N] [--paper letter|a4]\n"
    "         [--sheet NAME[,DX,DY]] -o OUT.pdf\n"
    "                                 draw a printer file (default LPT1.PRN) as PDF\n"
    "BASE is the path of the database, with or without .DB (its files are BASE.DB\n"
    "and BASE.IDX; the name has at most 8 characters), e.g. zelnor, ~/cat/ZELNOR.DB\n"
    "or ../cat/zelnor. BASE and FILE are host paths, absolute or relative; a DOS\n"
    "path with a drive letter works too (C:\\DATA\\ZELNOR, where\n"
    "drive C: is the current directory). --buffers sets the engine's pool\n"
    "(default 22 x 512). Exit 3: the catalogue is in use by another program.\n";

struct Args {
    int buffers = 22;
    std::vector<std::string> words;
    std::string base;  // words[1] as a DOS path (messages name words[1])
    bool force = false;
    std::string index;
};

// ---- Local functions ---------------------------------------------------------------

static int fail(const std::string& what) {
    std::fprintf(stderr, "zelnor-db: %s\n", what.c_str());
    return 2;
}

static int engine_fail(const std::string& what) {
    return zdb_engine_fail(what);
}

static bool parse_args(int argc, char** argv, Args& a, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w == "--buffers" && i + 1 < argc) {
            a.buffers = std::atoi(argv[++i]);
            if (a.buffers < 4 || a.buffers > 1000000) {
                error = "--buffers wants a count of at least 4";
                return false;
            }
        } else if (w == "--index" && i + 1 < argc) {
            a.index = argv[++i];
        } else if (w == "--force") {
            a.force = true;
        } else if (w.size() > 1 && w[0] == '-' && w[1] == '-') {
            error = "unknown option " + w;
            return false;
        } else {
            a.words.push_back(w);
        }
    }
    if (a.words.size() < 2) {
        error = "missing verb or BASE (try --help)";
        return false;
    }
    return true;
}

// Opens BASE (read_only: for a verb that only reads, so read-only files do
// and nothing is written); a database without a usable index file is refused
// unless physical_ok (then a note goes to stderr). Null after a message, the
// exit code then being zdb_engine_code().
static DbHandle* open_base(const Args& a, bool physical_ok, bool read_only) {
    const std::string& base = a.words[1];
    DbHandle* db = read_only ? db_open_read(a.base.c_str()) : db_open(a.base.c_str());
    if (!db) {
        engine_fail(base);
        return nullptr;
    }
    if (db_error != 0) {
        const int error = db_error;
        if (!physical_ok) {
            db_close(db);
            db_error = error;
            engine_fail(base + ": index file");
            return nullptr;
        }
        std::fprintf(stderr, "zelnor-db: %s: index file unusable (%s); data-file order only\n",
                     base.c_str(), std::string(db_error_message(error)).c_str());
    }
    return db;
}

static int close_base(DbHandle* db, const std::string& base, int code) {
    if (db_close(db) != 1)
        return engine_fail(base + ": close");
    return code;
}

static int verb_create(const Args& a) {
    const std::string& base = a.words[1];
    DbHandle* existing = db_open(a.base.c_str());
    if (existing) {
        db_close(existing);
        if (!a.force)
            return fail(base + ": database exists (use --force to replace it)");
    }
    if (cat_schema_create(a.base.c_str(), nullptr) != 0)
        return engine_fail(base + ": create");
    return 0;
}

// Records of `load` committed together.
constexpr long kLoadBatch = 1000;

// Two passes over FILE, one line at a time: the first checks every line and
// counts the records, so that bad input changes nothing; the second stores
// them. Memory stays the same whatever the size of the file.
static int verb_load(const Args& a) {
    if (a.words.size() != 3)
        return fail("load wants BASE FILE.tsv");
    const std::string& base = a.words[1];
    const std::string& name = a.words[2];
    std::string file;
    if (!zdb_dos_path(name, ZdbPathKind::file, file))
        return 2;
    ZdbTsvReader tsv;
    std::vector<std::string> f;
    long total = 0;
    int r = 0;
    if (!tsv.open(file, name))
        return 2;
    while ((r = tsv.next(f)) == 1)
        ++total;
    if (r < 0)
        return 2;
    const long length = tsv.length();
    DbHandle* db = open_base(a, false, false);
    if (!db)
        return zdb_engine_code();
    if (db_field_count(db) != CAT_FIELD_COUNT) {
        db_close(db);
        return fail(base + ": not a catalogue (" + std::to_string(db_field_count(db)) +
                    " fields)");
    }
    if (!tsv.open(file, name))
        return close_base(db, base, 2);
    if (tsv.length() != length)
        return close_base(db, base, fail(name + " changed since it was checked; nothing stored"));
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    const char* values[CAT_FIELD_COUNT];
    long stored = 0;
    bool grown = false;
    // Records reach the disk a batch at a time: a commit per record would
    // cost three flushes to the disk each. A batch that fails (a full disk)
    // or is cut off by a crash leaves none of its records; those of the
    // batches before it are stored.
    long kept = 0;
    while ((r = tsv.next(f)) == 1) {
        if (stored == total) {
            grown = true;
            break;
        }
        for (int i = 0; i < CAT_FIELD_COUNT; ++i)
            values[i] = f[size_t(i)].c_str();
        const bool batch_starts = stored % kLoadBatch == 0;
        const bool batch_ends = (stored + 1) % kLoadBatch == 0 || stored + 1 == total;
        if ((batch_starts && db_begin(db) != 1) || db_add(db, nullptr, values) != 1 ||
            (batch_ends && db_commit(db) != 1)) {
            const int error = db_error;
            const bool full = db_disk_full;
            db_rollback(db);
            db_close(db);
            db_error = error;
            db_disk_full = full;
            return engine_fail(base + ": record " + std::to_string(stored + 1) +
                               " (records 1 to " + std::to_string(kept) +
                               " are stored, none after them)");
        }
        ++stored;
        if (batch_ends)
            kept = stored;
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= std::chrono::seconds(1)) {
            last = now;
            std::fprintf(stderr, "\rloading: %ld of %ld records", stored, total);
        }
    }
    if (last != start)
        std::fprintf(stderr, "\rloading: %ld of %ld records\n", stored, total);
    // A file that changed under the load ends its batch early: what was
    // stored of it is kept.
    if (stored != kept && db_commit(db) != 1) {
        const int error = db_error;
        const bool full = db_disk_full;
        db_close(db);
        db_error = error;
        db_disk_full = full;
        return engine_fail(base + ": record " + std::to_string(stored) + " (records 1 to " +
                           std::to_string(kept) + " are stored, none after them)");
    }
    if (r < 0 || grown || stored != total)
        return close_base(db, base,
                          fail(name + " changed while it was loaded: " + std::to_string(stored) +
                               " of its records stored"));
    return close_base(db, base, 0);
}

// Writes the current record of ix as one TSV line.
static int print_record(DbHandle* db, IndexHandle* ix, std::vector<char>& buf,
                        std::vector<char*>& fields) {
    int size = 0;
    const int r = db_record_size(db, ix, &size);
    if (r != 1)
        return r;
    if (buf.size() < size_t(size) + 1)
        buf.resize(size_t(size) + 1);
    if (db_read(db, ix, fields.data(), buf.data(), int(buf.size())) != 1)
        return -1;
    const int n = db_field_count(db);
    std::string line;
    for (int i = 0; i < n; ++i) {
        if (i)
            line += '\t';
        if (fields[size_t(i)])
            line += zdb_cp437_to_utf8(fields[size_t(i)]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 1;
}

static void print_names(DbHandle* db) {
    std::string line;
    for (int i = 0; i < db_field_count(db); ++i)
        line += (i ? "\t" : "") + zdb_cp437_to_utf8(db_field_name(db, i));
    std::printf("%s\n", line.c_str());
}

static int verb_dump(const Args& a) {
    const std::string& base = a.words[1];
    DbHandle* db = open_base(a, a.index.empty(), true);
    if (!db)
        return zdb_engine_code();
    IndexHandle* ix = idx_get(db, a.index.empty() ? db_physical_index : a.index.c_str());
    if (!ix) {
        const int error = db_error;
        db_close(db);
        db_error = error;
        return engine_fail(base + ": index " + a.index);
    }
    std::vector<char> buf;
    std::vector<char*> fields(size_t(db_field_count(db)) + 1);
    print_names(db);
    long long printed = 0;
    int r = db_first(db, ix);
    while (r == 1 && (r = print_record(db, ix, buf, fields)) == 1) {
        ++printed;
        r = db_next(db, ix);
    }
    if (r != -3) {
        std::fflush(stdout);
        const int code = zdb_walk_fail(db, base + ": dump", printed);
        db_close(db);
        return code;
    }
    return close_base(db, base, 0);
}

static int verb_find(const Args& a) {
    if (a.words.size() < 4)
        return fail("find wants BASE INDEX KEY...");
    const std::string& base = a.words[1];
    DbHandle* db = open_base(a, false, true);
    if (!db)
        return zdb_engine_code();
    IndexHandle* ix = idx_get(db, a.words[2].c_str());
    const int k = ix ? idx_key_count(db, ix) : 0;
    if (!ix || a.words.size() - 3 > size_t(k)) {
        const int error = db_error;
        db_close(db);
        if (!ix) {
            db_error = error;
            return engine_fail(base + ": index " + a.words[2]);
        }
        return fail("index " + a.words[2] + " has " + std::to_string(k) + " key fields");
    }
    std::vector<std::string> typed;
    for (size_t i = 3; i < a.words.size(); ++i)
        typed.push_back(zdb_utf8_to_cp437(a.words[i]));
    std::vector<const char*> keys(size_t(k) + 1, nullptr);
    for (size_t i = 0; i < typed.size(); ++i)
        keys[i] = typed[i].c_str();
    std::vector<char> buf;
    std::vector<char*> fields(size_t(db_field_count(db)) + 1);
    int r = db_find(db, ix, keys.data());
    int code = 0;
    // A key prefix (keys left out) matches what begins with it: result 3
    // then stands on the first such record.
    const bool matched =
        r == 2 || (r == 3 && db_record_size(db, ix, nullptr) == 1 &&
                   db_key_equals(db, ix, keys.data()) == 1);
    if (matched) {
        while ((r == 2 || r == 3 || r == 1) && db_key_equals(db, ix, keys.data()) == 1) {
            if (print_record(db, ix, buf, fields) != 1) {
                r = -1;
                break;
            }
            r = db_next(db, ix);
        }
    } else if (r == 3) {
        code = 1;
        const bool on_record = db_record_size(db, ix, nullptr) == 1;
        std::fprintf(stderr, "zelnor-db: no exact match%s\n",
                     on_record ? "; next greater key:" : "");
        if (on_record && print_record(db, ix, buf, fields) != 1)
            r = -1;
    }
    if (r == -1 && code == 0)
        code = engine_fail(base + ": find");
    return close_base(db, base, code);
}

static int verb_check(const Args& a) {
    const std::string& base = a.words[1];
    DbHandle* db = db_open_read(a.base.c_str());
    if (!db)
        return engine_fail(base);
    std::vector<std::string> faults;
    int code = 0;
    if (db_error != 0) {
        std::printf("index file: %s\n", std::string(db_error_message(db_error)).c_str());
        code = 1;
    }
    const int r = db_check(db, faults);
    if (r < 0) {
        const int error = db_error;
        db_close(db);
        db_error = error;
        return engine_fail(base + ": check");
    }
    for (const std::string& f : faults)  // they name indexes and fields as stored
        std::printf("%s\n", zdb_cp437_to_utf8(f).c_str());
    if (!faults.empty())
        code = 1;
    return close_base(db, base, code);
}

static int verb_stats(const Args& a) {
    const std::string& base = a.words[1];
    DbHandle* db = open_base(a, true, true);
    if (!db)
        return zdb_engine_code();
    DbStats s;
    if (db_stats(db, s) != 1) {
        const int error = db_error;
        db_close(db);
        db_error = error;
        return engine_fail(base + ": stats");
    }
    std::printf("index file: %lld bytes, block size %d, %lld blocks (%lld free), tree height %d\n",
                (long long)s.index_file_bytes, s.block_size, (long long)s.index_blocks,
                (long long)s.free_blocks, s.tree_height);
    std::printf("data file: %lld bytes, %lld records (%lld bytes), %lld free areas (%lld bytes)\n",
                (long long)s.data_file_bytes, (long long)s.records, (long long)s.record_bytes,
                (long long)s.free_areas, (long long)s.free_bytes);
    for (const DbIndexStats& i : s.indexes)
        std::printf("index %2d %-16s %d key fields, %lld keys\n", i.number,
                    zdb_cp437_to_utf8(i.name).c_str(),
                    i.key_fields, (long long)i.keys);
    return close_base(db, base, 0);
}

// The collectors' verbs parse their own words (argv[0] is the first word
// after the verb, so "--help" there is the verb's own); a --buffers before
// the verb is handed on after it. -1 when the verb is none of them.
static int run_collector_verb(int argc, char** argv) {
    int at = 1;
    if (at + 1 < argc && std::strcmp(argv[at], "--buffers") == 0)
        at += 2;
    if (at >= argc)
        return -1;
    const std::string verb = argv[at];
    if (verb == "render")
        return zdb_render(argc - at - 1, argv + at + 1);
    if (verb != "catalogue" && verb != "export")
        return -1;
    std::vector<char*> words(argv + at + 1, argv + argc);
    if (at == 3 && verb == "catalogue") {
        words.push_back(argv[1]);
        words.push_back(argv[2]);
    }
    words.push_back(nullptr);
    const int n = int(words.size()) - 1;
    return verb == "catalogue" ? zdb_catalogue(n, words.data()) : zdb_export(n, words.data());
}

// The verbs that take BASE first; BASE reaches them as a DOS path.
struct Verb {
    const char* name;
    int (*run)(const Args&);
};

constexpr Verb verbs[] = {
    {"create", verb_create}, {"load", verb_load},   {"dump", verb_dump},
    {"find", verb_find},     {"check", verb_check}, {"stats", verb_stats},
};

static const Verb* find_verb(const std::string& name) {
    for (const Verb& v : verbs)
        if (name == v.name)
            return &v;
    return nullptr;
}

// BASE as a DOS path: a new database for create, else one that is there.
static bool resolve_base(Args& a) {
    const ZdbPathKind kind = a.words[0] == "create" ? ZdbPathKind::base : ZdbPathKind::old_base;
    return zdb_dos_path(a.words[1], kind, a.base);
}

static int run(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("zelnor-db " ZELNOR_VERSION);
        return 0;
    }
    if (const int code = run_collector_verb(argc, argv); code >= 0)
        return code;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
    Args a;
    std::string error;
    if (!parse_args(argc, argv, a, error))
        return fail(error);
    dos_init_drives();
    if (db_init(a.buffers, 512) != 1)
        return engine_fail("engine");
    const Verb* verb = find_verb(a.words[0]);
    int code = 2;
    if (!verb)
        code = fail("unknown verb " + a.words[0] + " (try --help)");
    else if (resolve_base(a))
        code = verb->run(a);
    if (db_shutdown() != 1 && code == 0)
        code = engine_fail("shutdown");
    return code;
}

// ---- Entry ----------------------------------------------------------------------------

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zelnor-db: out of memory\n");
        return 2;
    }
}
