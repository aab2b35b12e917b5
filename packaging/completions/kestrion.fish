# fish completion for kestrion
set -l commands index search duplicates drives scan-mft delete
complete -c kestrion -f
complete -c kestrion -n "not __fish_seen_subcommand_from $commands" -a "$commands"
complete -c kestrion -l drive -r -d 'Drive letter to index and search'
complete -c kestrion -l all-drives -d 'Index and search every NTFS drive'
complete -c kestrion -l limit -r -d 'Most rows'
complete -c kestrion -s q -l quiet -d 'No notes or warnings on stderr'
complete -c kestrion -l verbose -d 'Also say how old the index cache is'
complete -c kestrion -n '__fish_seen_subcommand_from index' -l files-only -d 'Leave folders out'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l ext -r -d 'Only these extensions'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l category -r -a 'video audio compressed image executable folder other'
complete -c kestrion -n '__fish_seen_subcommand_from search duplicates' -l min-size -r -d 'Smallest size'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l max-size -r -d 'Largest size'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l created-after -r -d 'Created at or after'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l created-before -r -d 'Created before'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l details -d 'Size and date of each match'
complete -c kestrion -n '__fish_seen_subcommand_from search duplicates drives' -l json -d 'JSON'
complete -c kestrion -n '__fish_seen_subcommand_from search' -s 0 -l print0 -d 'End each path with NUL'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l timing -d 'The engine timing'
complete -c kestrion -n '__fish_seen_subcommand_from search' -l fresh -d 'Catch up with the disk first'
complete -c kestrion -n '__fish_seen_subcommand_from duplicates' -l max-groups -r
complete -c kestrion -n '__fish_seen_subcommand_from duplicates' -l max-files -r
complete -c kestrion -n '__fish_seen_subcommand_from delete' -F
complete -c kestrion -n '__fish_seen_subcommand_from delete' -l recycle -d 'Move to the trash'
complete -c kestrion -n '__fish_seen_subcommand_from delete' -s r -l recursive -d 'Folders too'
complete -c kestrion -n '__fish_seen_subcommand_from delete' -s y -l yes -d 'Do not ask'
