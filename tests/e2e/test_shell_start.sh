#!/usr/bin/env bash
# First start in a fresh directory: the title ends on a key, the main screen
# comes up, zelnr.ini holds the defaults, the Setup and Database Utilities
# menus open and close, the Dos Shell comes and goes, and QUIT gives the terminal back with the reminder.
source "$ZELNOR_E2E/lib.sh"

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
[ -n "$(find "$E2E_WORK" -maxdepth 1 -iname zelnr.ini)" ] && e2e_fail "the settings are read only after the title"

# The key ends the title after its cycle; time from the key to the main menu.
t0=$(date +%s%N)
e2e_keys x
e2e_wait "Zelnor Main"
t1=$(date +%s%N)
echo "main menu $(( (t1 - t0) / 1000000 )) ms after the title's key (cycle included)"

e2e_wait "Selected printer is Epson Compatible"
e2e_wait "Current Data path is C:"
e2e_wait "Catalog a Diskette"
ini=$(find "$E2E_WORK" -maxdepth 1 -iname zelnr.ini)
[ -n "$ini" ] || e2e_fail "no zelnr.ini"
settings=$(cat "$ini")
[ "$settings" = "C: 0 0" ] || e2e_fail "zelnr.ini holds '$settings'"
[ -n "$(find "$E2E_WORK" -maxdepth 1 -iname 'zelnr.$$$')" ] && e2e_fail "temporary settings file left behind"

# Esc does nothing; the title's key did not reach the menu.
e2e_keys Escape
sleep 0.2
e2e_screen | grep -qF "Zelnor Main" || e2e_fail "Esc left the main menu"

e2e_keys d
e2e_wait "Database Utilities Zelnor"
e2e_wait "Destroy EXISTING database"
e2e_keys r
e2e_wait_gone "Destroy EXISTING database"

e2e_keys s
e2e_wait "Setup Menu"
e2e_wait "Select Printer Type"
e2e_keys r
e2e_wait_gone "Select Printer Type"

# h is the Dos Shell: the interpreter gets the terminal, EXIT brings the menu back.
e2e_keys h
e2e_wait "Type 'EXIT' to return to Zelnor"
e2e_wait_gone "Zelnor Main"
e2e_text 'echo $((6 * 7))-from-the-shell'; e2e_keys Enter
e2e_wait "42-from-the-shell"
e2e_text "exit"; e2e_keys Enter
e2e_wait "Zelnor Main"
e2e_wait "Selected printer is Epson Compatible"

e2e_keys q
e2e_wait "Please remember to backup your data files ..."
e2e_wait "[exit 0]"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "still on the alternate screen"
tty=$(e2e_tmux display -p -t e2e '#{pane_tty}')
modes=$(stty -a -F "$tty")
for m in icanon echo isig; do
  grep -qw -- "-$m" <<<"$modes" && e2e_fail "terminal left with -$m: $modes"
done
echo "ok"
