#!/usr/bin/env bash
# Setup in the real program: the printer type and the label stock chosen by
# their hot letters take effect at once (printer line, zelnr.ini), survive a
# restart, and the alignment test of the Print Label Menu goes to the printer
# file with the chosen printer's reset sequence.
source "$ZELNOR_E2E/lib.sh"

export ZELNOR_LPT1=$E2E_WORK/lpt.out
ini() { cat "$E2E_WORK"/[Zz][Ee][Ll][Nn][Rr].[Ii][Nn][Ii] 2>/dev/null; }

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen"
e2e_keys x
e2e_wait "Zelnor Main" || e2e_fail "no main menu"
e2e_wait "Selected printer is Epson Compatible" || e2e_fail "default printer"

e2e_keys s
e2e_wait "Setup Menu" || e2e_fail "no setup menu"
e2e_keys p
e2e_wait "Printer Select" || e2e_fail "no printer menu"
e2e_wait "Brother M-1049" || e2e_fail "printer items"
e2e_keys t
e2e_wait "Selected printer is Tandy DMP200" || e2e_fail "printer line not redrawn"
[ "$(ini)" = "C: 2 0" ] || e2e_fail "zelnr.ini after the printer: '$(ini)'"
e2e_keys r
e2e_wait_gone "Printer Select" || e2e_fail "printer menu still shown"
e2e_keys l
e2e_wait "Lable Selction Menu" || e2e_fail "no label stock menu"
e2e_keys 3
e2e_wait "Label= 3.5 Disk Label" || e2e_fail "stock not shown on the printer line"
[ "$(ini)" = "C: 2 1" ] || e2e_fail "zelnr.ini after the stock: '$(ini)'"
e2e_keys r
e2e_wait_gone "Lable Selction Menu" || e2e_fail "stock menu still shown"
e2e_keys r
e2e_wait_gone "Setup Menu" || e2e_fail "setup menu still shown"

# Print Label Menu, "Print Label Alignment": ready prompt, then 17 lines of 26 X.
e2e_keys l
e2e_wait "Print Label Menu" || e2e_fail "no label menu"
e2e_keys p
e2e_wait "Please Ready Your Printer .." || e2e_fail "no ready prompt"
e2e_keys Enter
e2e_wait_gone "Please Ready Your Printer .." || e2e_fail "ready prompt stayed"
e2e_keys r
e2e_wait_gone "Print Label Menu" || e2e_fail "label menu stayed"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit"

# Tandy reset is 1B 13 (and the 00 of prn_puts); the pattern follows.
want=$( { printf '\x1b\x13\x00'; for i in $(seq 17); do printf 'XXXXXXXXXXXXXXXXXXXXXXXXXX\r\n'; done; printf '\r\n\x1b\x13\x00'; } | od -An -tx1 )
got=$(od -An -tx1 "$ZELNOR_LPT1")
[ "$want" = "$got" ] || { echo "want: $want"; echo "got: $got"; e2e_fail "alignment bytes differ"; }

# A second start keeps the choice.
e2e_tmux kill-session -t e2e
e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02" || e2e_fail "no title screen (second start)"
e2e_keys x
e2e_wait "Selected printer is Tandy DMP200" || e2e_fail "printer not kept"
e2e_wait "Label= 3.5 Disk Label" || e2e_fail "stock not kept"
e2e_keys q
e2e_wait "[exit 0]" || e2e_fail "bad exit (second start)"
echo "ok"
