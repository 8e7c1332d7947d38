// Shared by the engine's API tests: a fresh engine per test in the test's
// own scratch directory (drive C:), and raw access to the files it writes.
#pragma once

#include "dbengine/db.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Whole host file (relative to the scratch directory); empty when missing.
std::vector<uint8_t> db_test_read(const std::string& host_path);
void db_test_write(const std::string& host_path, const std::vector<uint8_t>& bytes);
void db_test_remove(const std::string& host_path);
int64_t db_test_size(const std::string& host_path);

// Little-endian 16-bit word of a byte vector at offset.
int db_test_i16(const std::vector<uint8_t>& b, size_t offset);

// The faults db_check reports for db, joined into one text ("" = sound).
std::string db_test_faults(DbHandle* db);

// Starts the engine (22 x 512 unless told) on fresh drives; shuts it down
// after each test.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates a database with the given fields (and removes old files first).
    DbHandle* make(const char* name, std::vector<const char*> fields, int block_size = 0);
    int buffers = 22;
};

// Bytes of a fixture file written by hand. Tokens: two hex digits (a byte),
// "text" (its ASCII bytes), u16:N and u32:N (little-endian numbers), zeros:N
// (N zero bytes), @N (asserts that N bytes came before: a check of the
// derivation), and # to the end of the line (a comment). Empty on a syntax
// error or a failed @ check (reported as a test failure).
std::vector<uint8_t> db_test_fixture(const std::string& path);
