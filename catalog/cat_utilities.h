// The repair items of the Database Utilities menu: a fresh index file built
// from the data file, and a rebuilt (compacted) data file.
#pragma once

// "Create New Index file": the progress and notice boxes around
// cat_remake_indexes. 0, or -1 when the catalogue is missing or the rebuild
// failed (the user has been told).
int util_new_indexes();

// "Rebuild Data file": the warning, then cat_rebuild_file and
// cat_remake_indexes. 0 when done or refused at the warning, -1 on failure.
int util_rebuild_file();

// Replaces the catalogue's index file by an empty one and builds the eleven
// indexes from every record of the data file. 0, or -1 (shown).
int cat_remake_indexes();

// Copies every live record into the temporary database rebuild_name and puts
// the copy in the catalogue's place. 1 done, 0 the copy failed (the catalogue
// is untouched), -1 the switch failed (shown): a whole data file, old or new,
// is under the catalogue's name but its index file is gone and must be made
// again (util_rebuild_file does).
int cat_rebuild_file();

// data_dir + "\zelnor1": the temporary database of a rebuild.
void cat_rebuild_name(char* out, int size);
