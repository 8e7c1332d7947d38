// Support of the collectors' tests: diskette images made with mtools, the
// interactive cataloguing task driven on the headless screen, and the
// records of a catalogue read back through the engine.
#pragma once

#include <string>
#include <vector>

// One entry put on a generated image.
struct ImageEntry {
    std::string name;       // DOS name ("PACMAN.EXE"); a directory when dir
    size_t size = 0;
    std::string stamp;      // local time for touch -d ("1990-03-15 13:05")
    std::string attrs;      // mattrib flags, e.g. "+r +h"
    bool dir = false;
};

// Makes a 1.44 MB FAT image at path (in the scratch directory) with the
// label (none when "") and the entries in order (mkfs.fat, mmd, mcopy -m,
// mattrib). false when a command failed.
bool make_image(const std::string& path, const std::string& label,
                const std::vector<ImageEntry>& entries);

// Absolute host path of a name in the test's scratch directory.
std::string scratch(const std::string& name);

// Headless screen and shell windows up, drive table re-read, clock frozen at
// 05/06/93 10:00 (the date a reading stores).
void collect_start();

// One interactive detail (or summary) reading of the image on drive A: into
// catalogue `name` (created when absent) through the task's form with the
// texts typed as given. false when the task did not end as planned.
bool interactive_reading(const std::string& name, const std::string& image,
                         const std::vector<std::string>& form, bool detail);

// Every record of a catalogue in Idex1a order (equal keys in the order they
// were added); checked empties faults, else they are collected there.
using Record = std::vector<std::string>;
std::vector<Record> catalogue_records(const std::string& name, std::vector<std::string>& faults);

// Runs zdb_catalogue / zdb_export with the words after the verb.
int run_catalogue(const std::vector<std::string>& words);

// Records shown one field a line, for failure output.
std::string show_records(const std::vector<Record>& records);
