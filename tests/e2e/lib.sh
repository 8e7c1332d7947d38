# Helpers for end-to-end tests: a private tmux server, an 80x25 pane, keys in,
# screen text out. Each test sources this file and calls e2e_start first.
set -euo pipefail

E2E_SOCK="zelnor-e2e-$$-$RANDOM"
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelnor-e2e.XXXXXX")
E2E_TIMEOUT=${E2E_TIMEOUT:-20}

e2e_tmux() { tmux -L "$E2E_SOCK" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server >/dev/null 2>&1 || true
  if [ "${E2E_KEEP:-0}" = 1 ]; then echo "work dir kept: $E2E_WORK"; else rm -rf "$E2E_WORK"; fi
}
trap e2e_cleanup EXIT

# e2e_start COLS ROWS COMMAND... : starts COMMAND in a fresh pane of COLS x ROWS,
# in $E2E_WORK, with a clean environment (TERM, LANG and ZELNOR_* kept).
e2e_start() {
  local cols=$1 rows=$2; shift 2
  local envs=(env -i PATH="$PATH" HOME="$E2E_WORK" TERM="${E2E_TERM:-xterm-256color}"
              LANG="${E2E_LANG:-C.UTF-8}")
  local v
  for v in $(compgen -e | grep '^ZELNOR_' || true); do envs+=("$v=${!v}"); done
  local cmd
  cmd=$(printf '%q ' "${envs[@]}" "$@")
  e2e_tmux new-session -d -s e2e -x "$cols" -y "$rows" -c "$E2E_WORK" \
    "$cmd; echo \"[exit \$?]\"; sleep 600"
  e2e_tmux set-option -t e2e remain-on-exit on >/dev/null
}

# e2e_keys KEY... : tmux send-keys names ("Enter", "Escape", "F1", "Down") or text with -l.
e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }
e2e_text() { e2e_tmux send-keys -t e2e -l "$1"; }

# e2e_screen : the pane as plain text.
e2e_screen() { e2e_tmux capture-pane -p -t e2e; }

# e2e_wait TEXT : waits until TEXT is on the screen; fails with the screen shown.
e2e_wait() {
  local text=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    if e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $text"; echo "---- screen ----"; e2e_screen; echo "----------------"
  return 1
}

# e2e_wait_gone TEXT : waits until TEXT has left the screen.
e2e_wait_gone() {
  local text=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    if ! e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for the end of: $text"; e2e_screen
  return 1
}

# e2e_expect_golden FILE : compares the screen with a golden file; UPDATE_GOLDEN=1 rewrites it.
e2e_expect_golden() {
  local golden=$1
  if [ "${UPDATE_GOLDEN:-0}" = 1 ]; then e2e_screen >"$golden"; return 0; fi
  diff -u "$golden" <(e2e_screen)
}

e2e_fail() { echo "FAIL: $*"; echo "---- screen ----"; e2e_screen; exit 1; }

# e2e_catalogue_tsv N FILE : a zelnor-db load file of N diskettes (disk numbers
# 1-999 over again, trays 1-9), a disk record and three file records each.
e2e_catalogue_tsv() {
  awk -v count="$1" 'BEGIN { OFS = "\t"
    for (d = 1; d <= count; d++) {
      n = (d - 1) % 999 + 1
      print n, d % 9 + 1, "Title of disk " d, "GAMES", "Sub " d % 4, "07", "14", "91",
            "VOL" d, "3", "0", 1000 + d, "362496", "", "", "", "", "", "", "", "", "",
            "12/22/26", "label comment " d, "", "H", "D"
      for (f = 1; f <= 3; f++)
        print n, d % 9 + 1, "", "", "", "", "", "", "", "", "", "", "",
              "F" d "_" f ".TXT", "File", "01/02/90", "10:15 am", "00001234",
              "", "", "", "*", "", "", "comment " f, "", "R"
    } }' > "$2"
}

# e2e_create_catalogue : from the main menu, "Catalog a Diskette" on a start
# directory without a catalogue: the error box, the offer to create, the form.
e2e_create_catalogue() {
  e2e_keys c
  e2e_wait "File not found" || e2e_fail "no error box for the missing catalogue"
  e2e_keys Enter
  e2e_wait "Do you wish to create? <Y/N>" || e2e_fail "no offer to create"
  e2e_keys y
  e2e_wait "Enter Diskette Label Info" || e2e_fail "no label form"
}

# e2e_label_form DISK TRAY TITLE CATEGORY SUBJECT : fills the cataloguing form
# up to its comment field.
e2e_label_form() {
  local value
  for value in "$@"; do e2e_text "$value"; e2e_keys Enter; done
  e2e_wait "Enter a LABEL COMMENT" || e2e_fail "comment field not reached"
}

# e2e_print_label_after_reading : from the form's comment field, F1, the
# diskette in A: read with the proposed filter, its label printed (Enter at
# the ready prompt), up to the question whether to add it.
e2e_print_label_after_reading() {
  e2e_keys F1
  e2e_wait "Enter FILTER" || e2e_fail "no filter prompt"
  e2e_keys Enter
  e2e_wait "Insert DISKETTE into Drive A:" || e2e_fail "no insert prompt"
  e2e_keys Enter
  e2e_wait "Is this acceptable? .. <Y/N>" || e2e_fail "no review"
  e2e_keys y
  e2e_wait "<N>o Label" || e2e_fail "no label choice"
  e2e_keys p
  e2e_wait "Please Ready Your Printer .." || e2e_fail "no ready prompt"
  e2e_keys Enter
  e2e_wait "ADD this to DATABASE? <Y/N>" || e2e_fail "no add question after the label"
}

# e2e_add_summary_and_leave : adds the diskette as a summary reading and goes
# back to the main menu.
e2e_add_summary_and_leave() {
  e2e_keys y
  e2e_wait "Do you want a <S>UMMARY or <D>ETAIL reading?" || e2e_fail "no reading question"
  e2e_keys s
  e2e_wait "has been COMPLETED ...  Press any key" || e2e_fail "summary reading did not end"
  e2e_keys Enter
  e2e_wait "Enter Diskette Label Info" || e2e_fail "the form did not come back"
  e2e_keys Escape
  e2e_wait "Zelnor Main" || e2e_fail "not back in the main menu"
}

# e2e_tray_report_and_quit TRAY : "Tray Index Summary" of TRAY from the
# Reports Menu, then QUIT; waits for the exit.
e2e_tray_report_and_quit() {
  e2e_keys i
  e2e_wait "Reports Menu" || e2e_fail "no reports menu"
  e2e_keys t
  e2e_wait "Report Selection Criteria" || e2e_fail "no selection box"
  e2e_wait "Enter starting tray number ..." || e2e_fail "no tray question"
  e2e_text "$1"; e2e_keys Enter
  e2e_wait "Please Ready Your Printer .." || e2e_fail "no ready prompt"
  e2e_keys Enter
  e2e_wait_gone "Please Ready Your Printer .." || e2e_fail "ready prompt stayed"
  e2e_wait "Reports Menu" || e2e_fail "not back in the reports menu"
  e2e_keys r
  e2e_wait_gone "Reports Menu"
  e2e_keys q
  e2e_wait "[exit 0]" || e2e_fail "bad exit"
}
