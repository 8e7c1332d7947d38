#!/usr/bin/env bash
# Bash completion of zelnor-db: verbs, options of a verb, values of options,
# index names, databases (*.DB, any case) and directories for BASE, files for
# a TSV; every verb of the usage is in all three scripts. The zsh and fish
# scripts are checked for syntax where those shells are installed.
source "$ZELNOR_E2E/lib.sh"

script=$ZELNOR_SRC/completion/zelnor-db.bash
cd "$E2E_WORK"
mkdir -p cat sub
: >cat/ZELNOR.DB; : >cat/ZELNOR.IDX; : >cat/other.db; : >rows.tsv; : >notes.txt

# complete LINE: the completions bash offers at the end of LINE, sorted, on one line.
complete_line() {
  bash --norc -c '
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zelnor_db
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$script" "$1"
}

# line|completions
cases=(
  "zelnor-db |--buffers --help --version catalogue check create dump export find load render stats "
  "zelnor-db st|stats "
  "zelnor-db --buffers 40 c|catalogue check create "
  "zelnor-db dump cat/ZELNOR.DB --|--help --index "
  "zelnor-db export x --format |csv json "
  "zelnor-db dump x --index Idex1|Idex1 Idex1a "
  "zelnor-db find cat/ZELNOR Idex7|Idex7 Idex7a "
  "zelnor-db check cat/|cat/ZELNOR.DB cat/other.db "
  "zelnor-db check |cat sub "
  "zelnor-db load cat/ZELNOR r|rows.tsv "
  "zelnor-db create x --f|--force "
  "zelnor-db catalogue x --s|--subject --summary "
  "zelnor-db render --printer t|tandy toshiba "
  "zelnor-db render x --s|--sheet --stock "
  "zelnor-db render --sheet L|L7160 L7163 "
  "zelnor-db render r|rows.tsv "
)
for c in "${cases[@]}"; do
  line=${c%%|*} want=${c#*|}
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || { echo "'$line': got '$got', want '$want'"; exit 1; }
done

# Every verb of the usage is completed, by all three scripts: a new verb
# without completion fails here.
verbs=$("$ZELNOR_BUILD/tools/zelnor-db" --help | sed -n 's/^  \([a-z][a-z]*\) [A-Z[].*/\1/p' | sort)
[ -n "$verbs" ] || { echo "no verbs in the usage"; exit 1; }
offered=$(complete_line "zelnor-db " | tr ' ' '\n' | grep -v '^-' | grep . | sort)
[ "$offered" = "$verbs" ] || { echo "bash offers '$offered', the usage has '$verbs'"; exit 1; }
for v in $verbs; do
  grep -q "'$v:" "$ZELNOR_SRC/completion/_zelnor-db" || { echo "zsh: no verb $v"; exit 1; }
  grep -q -- "-a $v " "$ZELNOR_SRC/completion/zelnor-db.fish" || { echo "fish: no verb $v"; exit 1; }
done

if command -v zsh >/dev/null; then zsh -n "$ZELNOR_SRC/completion/_zelnor-db"; fi
if command -v fish >/dev/null; then fish --no-execute "$ZELNOR_SRC/completion/zelnor-db.fish"; fi
echo "ok"
