// The repair items of the Database Utilities menu: a fresh index file built
// from the data file, and a rebuilt (compacted) data file.
#pragma once

#include "dbengine/db.h"

// A repair that had to pass over damage ends with what it kept and what it
// could not (records kept, damaged areas and their bytes, a header made
// again) in place of "ALL DONE!", and returns 1.

// "Create New Index file": the progress and notice boxes around
// cat_remake_indexes. 0, 1 done past damage (reported), or -1 when the
// catalogue is missing or the rebuild failed (the user has been told).
int util_new_indexes();

// "Rebuild Data file": the warning, then cat_rebuild_file and
// cat_remake_indexes. 0 when done or refused at the warning, 1 done past
// damage (reported), -1 on failure.
int util_rebuild_file();

// Replaces the catalogue's index file by an empty one and builds the eleven
// indexes from every record of the data file. A damaged data file is first
// rebuilt (cat_rebuild_file), so that every whole record is indexed; report,
// when given, receives what the walk of the data file found. 0, 1 when damage
// was passed over, or -1 (shown).
int cat_remake_indexes(DbSalvageReport* report = nullptr);

// Copies every whole record (past any damage, with the header made from the
// catalogue's own fields) into the temporary database rebuild_name and puts
// the copy in the catalogue's place; report, when given, receives what was
// kept and passed over. 1 done, 0 the copy failed or found nothing to keep
// (the catalogue is untouched), -1 the switch failed (shown): a whole data
// file, old or new, is under the catalogue's name but its index file is gone
// and must be made again (util_rebuild_file does).
int cat_rebuild_file(DbSalvageReport* report = nullptr);

// data_dir + "\zelnor1": the temporary database of a rebuild.
void cat_rebuild_name(char* out, int size);
