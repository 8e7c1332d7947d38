// The fixed engine workload of the reliability tests and the check of what
// must survive it.
//
// The workload creates the real catalogue (27 fields, 11 indexes), adds disk
// and file records, closes and reopens it once, then mixes deletes, updates
// that grow a record (it moves), updates that shrink it (it stays and frees
// its tail) and more adds that reuse the freed space, each found through an
// index, and closes the database. Every record carries its own id in
// `comment2`, so that it can be found again whatever an update changed.
//
// The promise checked after a fault or a crash (rel_verify):
// - an operation whose call returned success is kept: an added record is
//   there with every field, an updated record has its new fields and no
//   longer its old ones, a deleted record is gone;
// - the one operation in flight when the fault hit (its call failed, or the
//   process died inside it) may have happened or not: an add is there with
//   its fields or absent; an update leaves the old or the new fields (both,
//   as two records, when the record was moving); a delete leaves the record
//   or removes it; no other record is changed;
// - nothing else appears, every record is in every index (db_check), after
//   rebuilding the index file from the data file when it was left damaged,
//   and the database takes a new record afterwards.
#pragma once

#include "catalog/cat_schema.h"

#include <array>
#include <map>
#include <string>
#include <vector>

using RelValues = std::array<std::string, CAT_FIELD_COUNT>;

// checkpoint: close and reopen; rebuild: the data file rebuilt by a copy
// that is renamed into place (the "Rebuild Data file" steps).
enum class RelOpKind { add, update, remove, checkpoint, rebuild };

struct RelOp {
    RelOpKind kind = RelOpKind::add;
    int id = 0;           // the record's id (comment2 "#id")
    RelValues values;     // add: the record; update: the new values
};

// The workload's operations in order (the same list every time).
const std::vector<RelOp>& rel_ops();

// Where a run stopped.
struct RelProgress {
    int created = 0;       // 1 once cat_schema_create returned success
    int done = 0;          // operations that returned success
    int in_flight = -1;    // the operation that failed (index in rel_ops), or -1
    bool closed = false;   // the final db_close returned success
    std::string failure;   // what failed ("" when the run ended cleanly)
    bool unreported = false;  // an injected fault hit a call that returned success
    std::string unreported_what;
    int unreported_kind = 0;  // DOS_FAULT_ kinds whose calls hit in that call
};

// Called with 0 once the catalogue is made, then once each operation returned
// (crash points record their progress).
using RelStepHook = void (*)(int done);

// Removes the files of `name` and of the rebuild's temporary databases.
void rel_remove(const char* name);

// Runs the workload on database `name` and stops at the
// first failure, after trying db_close. Checks that every call during which
// an injected fault hit reported failure (RelProgress::unreported).
RelProgress rel_run(const char* name, RelStepHook hook = nullptr);

// The records the progress promises, id -> values, and the in-flight
// operation's possible states.
struct RelExpect {
    bool created = false;              // the catalogue was made whole
    std::map<int, RelValues> kept;
    int flight_id = 0;                 // 0: none
    std::vector<RelValues> flight_ok;  // each allowed state of that id's record
    bool flight_may_vanish = false;
    bool flight_may_double = false;    // a moving update may leave both
};
RelExpect rel_expect(const RelProgress& p);

struct RelVerdict {
    bool ok = true;
    bool rebuilt = false;   // the index file had to be rebuilt
    std::string why;
};

// Whether the run stopped inside a data-file rebuild, which makes the index
// file anew in steps: only there may the catalogue need a new index file
// (every other change is undone whole at the next open).
bool rel_repair_allowed(const RelProgress& p);

// Reopens `name` (fault injection off), rebuilds the index file when it is
// missing or damaged, and compares every record with the expectation; then
// adds one record and checks it is found. Leaves the database closed.
RelVerdict rel_verify(const char* name, const RelExpect& expect);

// The values as one line, for messages.
std::string rel_text(const RelValues& v);

// How a forked run ended.
struct RelChild {
    RelProgress progress;
    bool killed = false;   // ended by SIGKILL (a crash point)
    int status = 0;        // exit code otherwise
    long hits = 0;         // injected faults that hit (dos_fault_hits)
};

// Runs `arm` then rel_run in a forked child, which then ends as the program
// does (db_shutdown, the exit hook, with any fault still armed); the progress
// comes back through a pipe after every step, so a killed child's progress
// is known up to its last completed operation.
RelChild rel_run_in_child(const char* name, void (*arm)(long n), long n);
