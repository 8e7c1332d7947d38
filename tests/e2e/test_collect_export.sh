# zelnor-db export: CSV (RFC 4180) read back by Python's csv module and JSON
# Lines by its json module equal the records as stored, converted from code
# page 437 to UTF-8; names with commas, quotes and bytes above 127 survive;
# the catalogue's files are not changed.
. "$ZELNOR_E2E/lib.sh"
ZDB=$ZELNOR_BUILD/tools/zelnor-db
fail() { echo "FAIL: $*"; exit 1; }
cd "$E2E_WORK"

"$ZDB" create zelnor
# Three disk records and a file record with awkward texts (CP437 bytes:
# 0x81 u-umlaut, 0x82 e-acute, 0xE1 sharp s, 0xC9 box corner, 0x01 face,
# 0x7F house, 0xFF no-break space).
python3 - <<'PY'
rows = [
    [b"1", b"2", b'Games, "best" of', b"Fun,fun", b"Arcade", b"01", b"02", b"93",
     b"GAMES1", b"3", b"1", b"100", b"200"] + [b""] * 9 + [b"05/06/93", b"quote \" and , comma",
     b"", b"H", b"D"],
    [b"1", b"2"] + [b""] * 11 + [b"M\x81LLER.TXT", b"File", b"03/15/90", b"01:05 pm",
     b"00001234", b"*", b"", b"", b"*", b"", b"", b"Caf\x82 Stra\xe1e \xc9\x01\x7f\xff", b"", b"R"],
    [b"2", b""] + [b"x"] * 11 + [b""] * 9 + [b"", b'""', b"", b"H", b"S"],
    [b"-1", b"7"] + [b""] * 25,
]
with open("in.tsv", "wb") as f:
    for r in rows:
        assert len(r) == 27
        f.write(b"\t".join(r) + b"\n")
PY
"$ZDB" load zelnor in.tsv
before=$(sha256sum ZELNOR.DB ZELNOR.IDX)
"$ZDB" export zelnor --format csv > out.csv
"$ZDB" export zelnor --format json > out.jsonl
"$ZDB" export zelnor --format csv --index Idex1 > by_disk.csv
[ "$before" = "$(sha256sum ZELNOR.DB ZELNOR.IDX)" ] || fail "export changed the catalogue"
"$ZDB" dump zelnor > dump.tsv

python3 - <<'PY' || fail "exports differ from the records"
import csv, json, sys

# The glyphs of the bytes below 0x20 and 0x7F, and 0xFF (Python's cp437 codec
# keeps these as control characters and U+00A0).
low = {0x01: "\u263a", 0x7F: "\u2302", 0xFF: "\u00a0"}
def cp437(b):
    return "".join(low.get(c) or bytes([c]).decode("cp437") for c in b)

# The records as stored are the bytes loaded; dump shows them as export does.
stored = open("in.tsv", "rb").read().split(b"\n")[:-1]
want = [[cp437(v) for v in l.split(b"\t")] for l in stored]
lines = open("dump.tsv", encoding="utf-8").read().split("\n")[:-1]
names = lines[0].split("\t")
assert len(names) == 27 and len(want) == 4, (len(names), len(want))
assert [l.split("\t") for l in lines[1:]] == want, (lines[1:], want)

raw = open("out.csv", "rb").read()
assert raw.endswith(b"\r\n") and raw.count(b"\r\n") == 5, "CRLF line ends"
rows = list(csv.reader(open("out.csv", newline="", encoding="utf-8"), strict=True))
assert rows[0] == names, rows[0]
assert rows[1:] == want, (rows[1:], want)

objs = [json.loads(l) for l in open("out.jsonl", encoding="utf-8")]
assert [list(o.keys()) for o in objs] == [names] * 4
assert [list(o.values()) for o in objs] == want, objs

by_disk = list(csv.reader(open("by_disk.csv", newline="", encoding="utf-8")))
assert sorted(by_disk[1:]) == sorted(want) and by_disk[1][0] == "-1", by_disk

f = objs[1]
assert f["filename"] == "M\u00fcLLER.TXT", f["filename"]
assert f["comment2"] == "Caf\u00e9 Stra\u00dfe \u2554\u263a\u2302\u00a0", f["comment2"]
assert objs[0]["disktitle"] == 'Games, "best" of'
assert objs[2]["comment1"] == '""'
print("export ok")
PY

# Bad usage: exit code 2.
for args in "zelnor" "zelnor --format xml" "nothere --format csv" "zelnor --format csv --index Nope"; do
  set +e
  # shellcheck disable=SC2086
  "$ZDB" export $args >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "export $args: exit $rc, want 2"
done
echo "export checks ok"
