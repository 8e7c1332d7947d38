// Verbs of zelnor-db for collectors: cataloguing many diskette images in one
// command and exporting a catalogue for other programs.
//
// Both take the words after the verb (argv[0] is the first of them) and
// return the exit code: 0 everything done, 1 some images could not be
// catalogued (catalogue only), 2 bad usage, bad input or an engine failure
// (one line on stderr). Each sets up the drive table and the engine itself
// (the engine may already be initialised by a caller; it is then used as it
// is and left running).
#pragma once

// zelnor-db catalogue BASE IMAGE... [--disk N] [--tray T] [--title TEXT]
//   [--category TEXT] [--subject TEXT] [--comment TEXT] [--summary] [--replace]
// Each IMAGE (a FAT image, a block device or a host directory) is read on a
// free drive letter and stored as the cataloguing task's detail reading
// (summary with --summary) of its root directory would store it.
int zdb_catalogue(int argc, char** argv);

// zelnor-db export BASE --format csv|json [--index NAME]
// Every record on stdout, in data-file order or in the order of index NAME:
// RFC 4180 CSV with a header line of field names, or JSON Lines (one object a
// record, field names as keys). Texts are converted from code page 437 to
// UTF-8. The catalogue is only read.
int zdb_export(int argc, char** argv);

// zelnor-db render [FILE.PRN] --printer TYPE [--stock N] [--paper letter|a4]
//   [--sheet NAME[,DX,DY]] -o OUT.pdf
// A printer file (default LPT1.PRN) read as printer TYPE prints it and drawn
// as a PDF: report paper, or with --stock one page per label of that stock
// (on a sheet of labels with --sheet). 0 done, 2 bad usage, an unreadable
// file, a missing font or a file that prints nothing.
int zdb_render(int argc, char** argv);
