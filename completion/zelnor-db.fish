# Fish completion of zelnor-db: verbs, options and their values, index names,
# databases (*.DB) and files.

set -l zdb_verbs create load dump find check stats catalogue export render
set -l zdb_indexes Idex1 Idex1a Idex2 Idex3 Idex4 Idex5 Idex6 Idex6a Idex7 Idex7a Idex8

complete -c zelnor-db -f
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -l help -s h -d 'Show the usage'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -l version -d 'Show the version'
complete -c zelnor-db -l buffers -x -d 'Engine buffer pool in blocks'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a create -d 'New empty catalogue'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a load -d 'Add the records of a TSV file'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a dump -d 'Records as TSV'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a find -d 'Records of one key'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a check -d 'Walk both files, report faults'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a stats -d 'Blocks, keys, records, free space'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a catalogue -d 'Catalogue FAT images or directories'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a export -d 'Every record as CSV or JSON Lines'
complete -c zelnor-db -n "not __fish_seen_subcommand_from $zdb_verbs" -a render -d 'Draw a printer file as PDF'

# After the verb: databases and files (directories on the way to them).
complete -c zelnor-db -n "__fish_seen_subcommand_from $zdb_verbs" -F
complete -c zelnor-db -n "__fish_seen_subcommand_from find" -a "$zdb_indexes" -d 'Index'
complete -c zelnor-db -n "__fish_seen_subcommand_from create" -l force -d 'Replace an existing one'
complete -c zelnor-db -n "__fish_seen_subcommand_from dump export" -l index -x -a "$zdb_indexes" -d 'Record order'
complete -c zelnor-db -n "__fish_seen_subcommand_from export" -l format -x -a "csv json" -d 'Output format'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l disk -x -d 'First disk number'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l tray -x -d 'Tray'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l title -x -d 'Title'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l category -x -d 'Category'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l subject -x -d 'Subject'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l comment -x -d 'Comment'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l summary -d 'Disk records only'
complete -c zelnor-db -n "__fish_seen_subcommand_from catalogue" -l replace -d 'Replace disks on file'
complete -c zelnor-db -n "__fish_seen_subcommand_from render" -l printer -x -a "0 1 2 3 epson brother tandy toshiba" -d 'Printer type'
complete -c zelnor-db -n "__fish_seen_subcommand_from render" -l stock -x -a "0 1 2" -d 'Labels of a stock'
complete -c zelnor-db -n "__fish_seen_subcommand_from render" -l paper -x -a "letter a4" -d 'Report paper'
complete -c zelnor-db -n "__fish_seen_subcommand_from render" -l sheet -x -a "5160 5163 L7160 L7163" -d 'Labels on a sheet'
complete -c zelnor-db -n "__fish_seen_subcommand_from render" -s o -r -d 'The PDF to write'
