#!/bin/sh
# Builds sample/sample.img, the 1.44 MB FAT12 diskette that `make run` puts in
# drive A:. Every input is fixed (serial number, dates, contents), so running
# this again gives the same bytes; the image is committed, so `make run` needs
# neither dosfstools nor mtools.
#   usage: sample/make_sample.sh [output image]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/sample.img}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

export TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1
img=$work/sample.img

# Writes stdin to a file with DOS line ends.
dos_text() { sed 's/$/\r/' > "$work/$1"; }

# mtools stamps labels and new directories with SOURCE_DATE_EPOCH.
at() { SOURCE_DATE_EPOCH=$(date -d "$1" +%s); export SOURCE_DATE_EPOCH; }

# put FILE DOSPATH DATE: copies with a fixed modification time.
put() {
    touch -d "$3" "$work/$1"
    mcopy -m -i "$img" "$work/$1" "::$2"
}

mkfs.fat --invariant -C -i 19900315 "$img" 1440 >/dev/null
at "1990-03-15 09:00:00"
mlabel -i "$img" "::ZELNOR DEMO"

dos_text README.TXT <<'TXT'
Zelnor sample diskette

This diskette comes with Zelnor so that "Catalog a Diskette" has
something to read straight away. It holds a few text files, a small
program, a batch file and a sub-directory with two more files.
TXT
put README.TXT /README.TXT "1990-03-15 13:05:00"

dos_text AUTOEXEC.BAT <<'TXT'
@ECHO OFF
ECHO Zelnor sample diskette
HELLO
TXT
put AUTOEXEC.BAT /AUTOEXEC.BAT "1989-11-02 08:30:00"

# A tiny program: prints a line through DOS and ends.
printf '\264\011\272\013\001\315\041\264\114\315\041Hello from the sample diskette\r\n$' > "$work/HELLO.COM"
put HELLO.COM /HELLO.COM "1991-06-21 17:45:10"

dos_text CATALOG.DOC <<'TXT'
How to catalogue this diskette:
1. Choose "Catalog a Diskette" from the main menu.
2. Fill in the disk number, tray, title, category and subject.
3. Press F1, accept the filter A:\*.* and answer the questions.
TXT
put CATALOG.DOC /CATALOG.DOC "1992-01-10 10:00:00"
mattrib -i "$img" +r ::/CATALOG.DOC

at "1993-04-01 12:00:00"
mmd -i "$img" ::/GAMES
dos_text CHESS.TXT <<'TXT'
Chess openings to try: the Italian game, the Queen's gambit and
the Sicilian defence.
TXT
put CHESS.TXT /GAMES/CHESS.TXT "1993-04-02 20:15:00"
dos_text SCORES.DAT <<'TXT'
ANNA  12400
BERT   9800
CARLA  7650
TXT
put SCORES.DAT /GAMES/SCORES.DAT "1994-12-24 23:59:58"

cp "$img" "$out"
echo "wrote $out"
