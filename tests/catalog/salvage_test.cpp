// Both repairs over a corpus of damaged catalogues: zeroed, swapped and
// flipped blocks of the data file and of the index file, and a trampled
// header byte. The records intact in the damaged files are found by this
// test's own reading of the data file's layout (length word, then the fields
// each ending in a NUL); every one of them must be in the repaired catalogue
// and be found by a search through every index, and what the repair reports
// on the screen must be what it did.
#include "shell_fixture.h"
#include "utilities_support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/cat_utilities.h"

namespace {

constexpr size_t kBlock = 512;

// One area of the undamaged data file as this test reads it.
struct Area {
    size_t at = 0;      // offset of its length word
    int length = 0;     // > 0 record, < 0 free area
    size_t end() const { return at + 2 + size_t(length < 0 ? -length : length); }
};

int16_t word_at(const std::string& f, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8);
}

// The areas of a sound data file: N at offset 0, the names, then areas.
std::vector<Area> areas_of(const std::string& f)
{
    std::vector<Area> out;
    size_t at = 4 + size_t(word_at(f, 0));
    while (at + 2 <= f.size()) {
        const Area a{at, word_at(f, at)};
        if (a.length == 0 || a.end() > f.size())
            break;
        out.push_back(a);
        at = a.end();
    }
    EXPECT_EQ(at, f.size()) << "the undamaged data file is read to its end";
    return out;
}

// The fields of the record whose length word is at `at` in f.
UtilRecord fields_at(const std::string& f, size_t at, int length)
{
    UtilRecord r;
    size_t p = at + 2;
    for (int i = 0; i < CAT_FIELD_COUNT; ++i) {
        const size_t nul = f.find('\0', p);
        r.push_back(f.substr(p, nul - p));
        p = nul + 1;
    }
    EXPECT_LE(p, at + 2 + size_t(length));
    return r;
}

enum class Kind { Zero, Swap, Flip, Byte };

// One damage: to the data file or the index file, at block numbers a (and b
// for a swap), or at byte a for Byte.
struct Damage {
    const char* what;
    bool data;
    Kind kind;
    size_t a, b;
};

const Damage kCorpus[] = {
    {"data: block 4 zeroed", true, Kind::Zero, 4, 0},
    {"data: block 1 zeroed (the first records)", true, Kind::Zero, 1, 0},
    {"data: last block zeroed", true, Kind::Zero, size_t(-1), 0},
    {"data: blocks 3 and 9 swapped", true, Kind::Swap, 3, 9},
    {"data: block 6 flipped", true, Kind::Flip, 6, 0},
    {"data: field count in the header", true, Kind::Byte, 2, 0},
    {"data: header names trampled", true, Kind::Byte, 40, 0},
    {"index: block 1 zeroed", false, Kind::Zero, 1, 0},
    {"index: blocks 1 and 2 swapped", false, Kind::Swap, 1, 2},
    {"index: block 2 flipped", false, Kind::Flip, 2, 0},
};

void apply(std::string& f, const Damage& d)
{
    const size_t blocks = f.size() / kBlock;
    const size_t a = d.a == size_t(-1) ? blocks - 1 : d.a;
    switch (d.kind) {
    case Kind::Zero:
        std::memset(&f[a * kBlock], 0, kBlock);
        break;
    case Kind::Flip:
        for (size_t i = a * kBlock; i < (a + 1) * kBlock; ++i)
            f[i] = static_cast<char>(f[i] ^ 0xFF);
        break;
    case Kind::Swap:
        for (size_t i = 0; i < kBlock; ++i)
            std::swap(f[a * kBlock + i], f[d.b * kBlock + i]);
        break;
    case Kind::Byte:
        f[d.a] = static_cast<char>(f[d.a] ^ 0x5A);
        break;
    }
}

// The records of the undamaged file whose bytes are unchanged in the damaged
// one, where they were or, for a swap, where their block went.
std::vector<UtilRecord> intact_records(const std::string& orig, const std::string& damaged,
                                       const std::vector<Area>& areas, const Damage& d)
{
    std::vector<UtilRecord> out;
    for (const Area& a : areas) {
        if (a.length < 0)
            continue;
        const std::string image = orig.substr(a.at, a.end() - a.at);
        size_t now = a.at;
        if (d.data && d.kind == Kind::Swap) {
            for (const auto& [from, to] : {std::pair{d.a, d.b}, std::pair{d.b, d.a}})
                if (a.at >= from * kBlock && a.end() <= (from + 1) * kBlock)
                    now = a.at - from * kBlock + to * kBlock;
        }
        if (damaged.compare(now, image.size(), image) == 0)
            out.push_back(fields_at(orig, a.at, a.length));
    }
    return out;
}

// The span of the undamaged layout that the damage touched: from the start
// of the first area it reaches to the end of the last (0 when none).
size_t touched_bytes(const std::vector<Area>& areas, size_t from, size_t to)
{
    size_t first = 0, last = 0;
    for (const Area& a : areas)
        if (a.at < to && a.end() > from) {
            if (last == 0)
                first = a.at;
            last = a.end();
        }
    return last - first;
}

// Whether a record is one of the repaired catalogue's (all its fields).
bool has(const std::vector<UtilRecord>& records, const UtilRecord& r)
{
    return std::find(records.begin(), records.end(), r) != records.end();
}

// Each index finds the record by its key.
void expect_found(const std::vector<UtilRecord>& records)
{
    DbHandle* db = db_open(catalogue_name);
    ASSERT_NE(db, nullptr);
    for (const CatIndexDef& def : cat_indexes) {
        IndexHandle* ix = idx_get(db, def.name);
        ASSERT_NE(ix, nullptr) << def.name;
        util_expect_found_by(db, def, ix, records);
    }
    db_close(db);
}

enum class Util { NewIndexes, RebuildFile };

int run_util(Util u)
{
    record_pages();
    if (u == Util::NewIndexes) {
        headless_push_text(" ");
        return util_new_indexes();
    }
    headless_push_text("y ");
    return util_rebuild_file();
}

}  // namespace

TEST_F(ShellTest, RepairsKeepEveryIntactRecordOfADamagedCatalogue)
{
    start();
    util_make_catalogue(240);
    const std::string orig_db = read_host("ZELNOR.DB"), orig_idx = read_host("ZELNOR.IDX");
    const std::vector<Area> areas = areas_of(orig_db);
    ASSERT_GT(orig_db.size(), 12 * kBlock) << "blocks 1 to 9 lie in the records";
    long intact_total = 0, kept_total = 0, cases = 0;

    for (const Util u : {Util::NewIndexes, Util::RebuildFile})
    for (const Damage& d : kCorpus) {
        SCOPED_TRACE(std::string(u == Util::NewIndexes ? "Create New Index file"
                                                       : "Rebuild Data file") + ", " + d.what);
        std::string db = orig_db, idx = orig_idx;
        apply(d.data ? db : idx, d);
        write_host("ZELNOR.DB", db);
        write_host("ZELNOR.IDX", idx);
        const std::vector<UtilRecord> intact = intact_records(orig_db, db, areas, d);
        const size_t whole = std::count_if(areas.begin(), areas.end(),
                                           [](const Area& a) { return a.length > 0; });
        const bool lost = intact.size() < whole;
        const bool header = d.kind == Kind::Byte;

        const int result = run_util(u);
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(result, lost || header ? 1 : 0) << "1: done past damage";

        std::vector<std::string> faults;
        EXPECT_TRUE(util_catalogue_sound(&faults)) << ::testing::PrintToString(faults);
        bool ok = false;
        const std::vector<UtilRecord> after = util_records(ok);
        ASSERT_TRUE(ok);
        for (const UtilRecord& r : intact)
            EXPECT_TRUE(has(after, r)) << "lost: disk " << r[CAT_DISKNO] << " file "
                                       << r[CAT_FILENAME];
        expect_found(intact);

        // The report: what the repaired catalogue holds, and no more damage
        // than the blocks the damage touched.
        if (lost || header) {
            EXPECT_TRUE(seen("DAMAGED DATA SKIPPED!"));
            EXPECT_FALSE(seen("ALL DONE!")) << "never success over a loss";
            EXPECT_TRUE(seen(std::to_string(after.size()) + " records kept"));
        } else {
            EXPECT_TRUE(seen("ALL DONE!"));
            EXPECT_EQ(after.size(), whole);
        }
        if (header && !lost) {
            EXPECT_TRUE(seen("Data file header made again"));
        }
        if (lost) {
            const size_t blocks = orig_db.size() / kBlock;
            const size_t a = d.a == size_t(-1) ? blocks - 1 : d.a;
            size_t bound = touched_bytes(areas, a * kBlock, (a + 1) * kBlock);
            if (d.kind == Kind::Swap)
                bound += touched_bytes(areas, d.b * kBlock, (d.b + 1) * kBlock);
            EXPECT_FALSE(seen(" 0 damaged areas"));
            bool bytes_shown = false;
            for (size_t n = 1; n <= bound && !bytes_shown; ++n)
                bytes_shown = seen(", " + std::to_string(n) + " bytes lost");
            EXPECT_TRUE(bytes_shown) << "between 1 and " << bound << " bytes";
        }
        // The repaired catalogue takes new records and finds them.
        ASSERT_EQ(cat_open(), 0);
        const UtilRecord extra = util_record(9001);
        EXPECT_TRUE(util_add(cat_db, extra));
        cat_close();
        expect_found({extra});
        EXPECT_TRUE(util_catalogue_sound(&faults)) << ::testing::PrintToString(faults);

        intact_total += long(intact.size());
        kept_total += long(after.size());
        ++cases;
    }
    std::printf("[ salvage ] %ld damaged catalogues repaired: %ld intact records, %ld kept\n",
                cases, intact_total, kept_total);
}

// A record whose bytes lost a terminator (26 of its 27 fields) is damage: the
// repair does not keep it as a record, says so, and keeps the others.
TEST_F(ShellTest, ARecordShortOfAFieldIsReportedAndTheOthersKept)
{
    start();
    util_make_catalogue(24);
    std::string db = read_host("ZELNOR.DB");
    const std::vector<Area> areas = areas_of(db);
    const Area* victim = nullptr;
    for (const Area& a : areas)
        if (a.length > 0 && victim == nullptr && a.at > areas.front().at)
            victim = &a;
    ASSERT_NE(victim, nullptr);
    const UtilRecord lost = fields_at(db, victim->at, victim->length);
    const size_t nul = db.find('\0', victim->at + 2);
    db[nul] = 'X';  // two fields run together
    write_host("ZELNOR.DB", db);

    for (const Util u : {Util::NewIndexes, Util::RebuildFile}) {
        SCOPED_TRACE(u == Util::NewIndexes ? "Create New Index file" : "Rebuild Data file");
        EXPECT_EQ(run_util(u), u == Util::NewIndexes ? 1 : 0) << "the second run finds it mended";
        bool ok = false;
        const std::vector<UtilRecord> after = util_records(ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(after.size(), size_t(std::count_if(areas.begin(), areas.end(),
                                                     [](const Area& a) { return a.length > 0; })) - 1);
        EXPECT_FALSE(has(after, lost));
        if (u == Util::NewIndexes) {
            EXPECT_TRUE(seen("1 damaged area, " + std::to_string(victim->length + 2) +
                             " bytes lost"))
                << victim->at << " " << victim->length << "\n"
                << ::testing::PrintToString(recorded_pages().back());
        }
        EXPECT_TRUE(util_catalogue_sound());
    }
}
