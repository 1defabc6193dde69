# SPDX-License-Identifier: MIT
# fish completion of elfhash(1): its options, the values of --format and
# --unicode; files complete as ever.
complete -c elfhash -l gnu -d 'Print the GNU hash instead of the ELF hash'
complete -c elfhash -l check -d 'Check the symbol hash tables of each ELF file'
complete -c elfhash -l stats -d 'With --check, also show how long the chains are'
complete -c elfhash -l dump -d "Check, and show each table's words, buckets and histogram"
complete -c elfhash -l lookup -x -d 'Search each table of each file for NAME, as a loader does'
complete -c elfhash -l fix -d 'Rebuild each wrong table a loader uses, in its own bytes'
complete -c elfhash -s n -l dry-run -d 'With --fix, say what would change, and write nothing'
complete -c elfhash -s q -l quiet -d 'Print only the problems'
complete -c elfhash -s r -l recursive -d 'Also take the files below each directory'
complete -c elfhash -l exclude -x -d 'With -r, pass over the paths that match GLOB'
complete -c elfhash -l format -x -a 'text json' -d 'The format of the reports'
complete -c elfhash -l unicode -x -a 'locale escape hex highlight' -d 'How names beyond ASCII are shown'
complete -c elfhash -s C -l demangle -d 'Show C++ names as their source spells them'
complete -c elfhash -s j -l jobs -x -d 'How many files are checked at once'
complete -c elfhash -s h -l help -d 'Show the help'
complete -c elfhash -s V -l version -d 'Show the version'
