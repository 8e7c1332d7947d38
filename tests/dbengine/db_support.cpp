// Helpers of the engine's API tests.
#include "tests/dbengine/db_support.h"

#include "platform/dos.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

// Gives the engine's tests a running engine and a way round it: raw file bytes go through host
// streams, while the fixture starts the engine in SetUp and stops it in TearDown. A test makes its
// database after SetUp, works on it through the engine, and can then compare the files with bytes
// that db_test_fixture builds from a hand-written text. Several helpers report failure as a value
// a test can tell apart, such as an empty vector, -1 or 0x10000.
std::vector<uint8_t> db_test_read(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void db_test_write(const std::string& host_path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void db_test_remove(const std::string& host_path) {
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing, so this can be called whether or
    // not the file exists.
    std::filesystem::remove(host_path, ec);
}

int64_t db_test_size(const std::string& host_path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(host_path, ec);
    return ec ? -1 : int64_t(n);
}

int db_test_i16(const std::vector<uint8_t>& b, size_t offset) {
    if (offset + 2 > b.size())
        return 0x10000;  // out of range: matches no length word
    // The cast makes the word signed: bytes FE FF form 0xFFFE and come back as -2. That is why
    // 0x10000 can stand for a bad offset.
    return int16_t(b[offset] | b[offset + 1] << 8);
}

std::string db_test_faults(DbHandle* db) {
    std::vector<std::string> faults;
    // A check that could not run must not look like a sound database, so it yields a text that is
    // not empty.
    if (db_check(db, faults) < 0)
        return "check failed, db_error " + std::to_string(db_error);
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    return all;
}

void DbTest::SetUp() {
    dos_init_drives();
    // FAIL leaves SetUp with a fatal failure; GoogleTest then skips the test body but still runs
    // TearDown.
    if (db_init(buffers, 512) != 1)
        FAIL() << "db_init: db_error " << db_error;
}

void DbTest::TearDown() {
    db_shutdown();
}

DbHandle* DbTest::make(const char* name, std::vector<const char*> fields, int block_size) {
    db_destroy(name);
    // The null pointer ends the field list for db_create. It goes into the by-value copy, before
    // data() is taken, because push_back may move the array.
    fields.push_back(nullptr);
    DbHandle* db = db_create(name, block_size, fields.data());
    EXPECT_NE(db, nullptr) << name << ": db_error " << db_error;
    return db;
}

std::vector<uint8_t> db_test_fixture(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "no fixture " << path;
        return {};
    }
    std::vector<uint8_t> out;
    std::string line;
    for (int line_no = 1; std::getline(in, line); ++line_no) {
        size_t at = 0;
        // ADD_FAILURE does not stop the function, so callers of this lambda must return by
        // themselves; clearing out keeps half-parsed bytes from being compared.
        auto bad = [&](const std::string& why) {
            ADD_FAILURE() << path << ":" << line_no << ": " << why;
            out.clear();
        };
        while (at < line.size()) {
            const char c = line[at];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++at;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                const size_t end = line.find('"', at + 1);
                if (end == std::string::npos)
                    return bad("unterminated text"), std::vector<uint8_t>{};
                // The bytes between the quotes are copied as they stand, so blanks and # inside a
                // text are data.
                out.insert(out.end(), line.begin() + long(at) + 1, line.begin() + long(end));
                at = end + 1;
            } else {
                // A # ends a token even without a blank before it.
                size_t end = line.find_first_of(" \t#\r", at);
                if (end == std::string::npos)
                    end = line.size();
                const std::string tok = line.substr(at, end - at);
                at = end;
                auto num = [&](size_t from) { return std::stoul(tok.substr(from)); };
                if (tok.rfind("u16:", 0) == 0) {
                    const unsigned long v = num(4);
                    // The low byte goes first: u16:513 gives 01 02.
                    out.push_back(uint8_t(v));
                    out.push_back(uint8_t(v >> 8));
                } else if (tok.rfind("u32:", 0) == 0) {
                    const unsigned long v = num(4);
                    for (int i = 0; i < 4; ++i)
                        out.push_back(uint8_t(v >> (8 * i)));
                } else if (tok.rfind("zeros:", 0) == 0) {
                    out.insert(out.end(), num(6), 0);
                } else if (tok[0] == '@') {
                    // The count covers all bytes so far, from earlier lines too: after u32:7 and
                    // zeros:4, @8 holds.
                    if (num(1) != out.size())
                        return bad("offset is " + std::to_string(out.size()) + ", not " +
                                   tok.substr(1)),
                               std::vector<uint8_t>{};
                } else if (tok.size() == 2 && std::isxdigit(uint8_t(tok[0])) &&
                           std::isxdigit(uint8_t(tok[1]))) {
                    out.push_back(uint8_t(std::stoul(tok, nullptr, 16)));
                } else {
                    return bad("bad token " + tok), std::vector<uint8_t>{};
                }
            }
        }
    }
    return out;
}
