#!/usr/bin/env bash
# "Catalog a Diskette" in the real program, killed (SIGKILL) at points of a
# detail reading of 120 files: while the records are being stored (once the
# data file has grown past a table of sizes) and after "Cataloging of this
# diskette COMPLETE" with the user still looking at it. After every kill the
# catalogue is sound to zelnor-db check with no repair run, the disk record
# is there, and the file records stored are the first ones of the directory,
# in order, each whole (after COMPLETE: all of them).
source "$ZELNOR_E2E/lib.sh"

tool="$ZELNOR_BUILD/tools/zelnor-db"
[ -x "$tool" ] || e2e_fail "zelnor-db not built"
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || e2e_fail "mtools / dosfstools missing"

img=$E2E_WORK/many.img
mkfs.fat -C "$img" 1440 >/dev/null
mkdir -p "$E2E_WORK/files"
for i in $(seq 100 219); do head -c $((i % 50 + 1)) /dev/zero >"$E2E_WORK/files/F$i.DAT"; done
mcopy -i "$img" "$E2E_WORK"/files/* :: || e2e_fail "mcopy"
export ZELNOR_DRIVE_A=$img

# Starts the program on a fresh catalogue and goes as far as the detail
# reading (no comments).
start_reading() {
  rm -f "$E2E_WORK"/ZELNOR.*
  (cd "$E2E_WORK" && "$tool" create zelnor) || e2e_fail "create"
  e2e_tmux kill-server >/dev/null 2>&1 || true
  e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
  e2e_wait "Ver 3.02" || e2e_fail "no title screen"
  e2e_keys x
  e2e_wait "Zelnor Main" || e2e_fail "no main menu"
  e2e_keys c
  e2e_wait "Enter Diskette Label Info" || e2e_fail "no form"
  e2e_text "7"; e2e_keys Enter
  e2e_text "2"; e2e_keys Enter
  e2e_text "many files"; e2e_keys Enter
  e2e_keys F1
  e2e_wait "Enter FILTER" || e2e_fail "no filter prompt"
  e2e_keys Enter
  e2e_wait "Insert DISKETTE into Drive A:" || e2e_fail "no insert prompt"
  e2e_keys Enter
  e2e_wait "Is this acceptable? .. <Y/N>" || e2e_fail "no review"
  e2e_keys y
  e2e_wait "<N>o Label" || e2e_fail "no label choice"
  e2e_keys n
  e2e_wait "ADD this to DATABASE? <Y/N>" || e2e_fail "no add question"
  e2e_keys y
  e2e_wait "<S>UMMARY or <D>ETAIL" || e2e_fail "no reading question"
  e2e_keys d
  e2e_wait "add COMMENTS with each file? <Y/N>" || e2e_fail "no comments question"
}

# The program itself (the child of the pane's shell), killed at once.
kill_program() {
  local pane pid
  pane=$(e2e_tmux display -p -t e2e '#{pane_pid}')
  pid=$(pgrep -P "$pane" | head -n 1)
  [ -n "$pid" ] || e2e_fail "program not found"
  kill -KILL "$pid"
  # The shell's "Killed ..." line names the whole command and can wrap the
  # exit line after it, so the wrapped lines are joined for the wait.
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until e2e_tmux capture-pane -p -J -t e2e | grep -qF "[exit 137]"; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the program did not end on SIGKILL"
    sleep 0.05
  done
}

# File names of disk 7's file records in data-file order, one a line.
stored_files() {
  (cd "$E2E_WORK" && "$tool" dump zelnor) | awk -F"\t" 'NR > 1 && $1 + 0 == 7 && $27 == "R" { print $14 }'
}

# The whole reading once, to know its records.
start_reading
e2e_keys n
e2e_wait "Cataloging of this diskette COMPLETE" || e2e_fail "reading did not end"
e2e_keys Enter
e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back"
e2e_keys Escape
e2e_wait "Zelnor Main"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"
all=$(stored_files)
total=$(grep -c . <<<"$all" || true)
[ "$total" -ge 120 ] || e2e_fail "a clean reading stored $total file records"
base_size=$(stat -c %s "$E2E_WORK/ZELNOR.DB")

check_after_kill() {
  local what=$1 files n
  (cd "$E2E_WORK" && "$tool" check zelnor) || e2e_fail "$what: catalogue not sound after the kill"
  [ ! -s "$E2E_WORK/ZELNOR.JNL" ] || e2e_fail "$what: the journal was not played back by check"
  (cd "$E2E_WORK" && "$tool" dump zelnor) | awk -F"\t" '$1 + 0 == 7 && $27 == "D"' | grep -q . ||
    e2e_fail "$what: the disk record is gone"
  files=$(stored_files)
  n=$(grep -c . <<<"$files" || true)
  [ "$files" = "$(head -n "$n" <<<"$all")" ] || e2e_fail "$what: the stored records are not the first $n"
  echo "$what: $n of $total file records kept"
  last_kept=$n
}

kills=0
for step in 2 20 60 100; do
  start_reading
  # The data file grows by about 60 bytes a record.
  want=$(( $(stat -c %s "$E2E_WORK/ZELNOR.DB") + 60 * step ))
  e2e_keys n
  deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$(stat -c %s "$E2E_WORK/ZELNOR.DB")" -lt "$want" ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the data file did not grow to $want"
    sleep 0.01
  done
  kill_program
  kills=$((kills + 1))
  check_after_kill "killed once the data file passed $want bytes"
done

start_reading
e2e_keys n
e2e_wait "Cataloging of this diskette COMPLETE" || e2e_fail "reading did not end"
kill_program
kills=$((kills + 1))
check_after_kill "killed after COMPLETE"
[ "$last_kept" = "$total" ] || e2e_fail "after COMPLETE only $last_kept of $total records kept"
echo "kill points: $kills of $kills sound with no repair (clean data file $base_size bytes)"
echo "ok"
