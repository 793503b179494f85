# fish completion for twinmere-cli: subcommands, their options and option
# values, folders for --pair and --backup-dir, and the numbers of the stored
# profiles (the first column of `twinmere-cli list`, described by the rest).

function __twinmere_cli_profiles
    twinmere-cli list 2>/dev/null | string replace -rf '^\s*(\d+)\s+(.*)$' '$1\t$2'
end

# Which word after the last --pair is being completed: 1 and 2 are the
# folders, 3 the code; 0 when it is none of them.
function __twinmere_cli_after_pair
    set -l after 0
    for word in (commandline -opc)
        if test $after -gt 0
            set after (math $after + 1)
        end
        if test "$word" = --pair
            set after 1
        end
    end
    if test $after -gt 3
        set after 0
    end
    echo $after
end

function __twinmere_cli_pair_folder
    set -l after (__twinmere_cli_after_pair)
    test $after -eq 1 -o $after -eq 2
end

function __twinmere_cli_pair_code
    test (__twinmere_cli_after_pair) -eq 3
end

set -l subcommands list plan run undo
complete -c twinmere-cli -f

complete -c twinmere-cli -n "not __fish_seen_subcommand_from $subcommands" -a list -d 'Print the stored profiles with their numbers'
complete -c twinmere-cli -n "not __fish_seen_subcommand_from $subcommands" -a plan -d 'Print the plan, changing nothing'
complete -c twinmere-cli -n "not __fish_seen_subcommand_from $subcommands" -a run -d 'Carry out the plan, with backups, and log it'
complete -c twinmere-cli -n "not __fish_seen_subcommand_from $subcommands" -a undo -d 'Undo the last run recorded in the log'
complete -c twinmere-cli -n "not __fish_seen_subcommand_from $subcommands" -l version -d 'Print the version'
complete -c twinmere-cli -s h -l help -d 'Print the usage'

complete -c twinmere-cli -n '__fish_seen_subcommand_from list' -l lines -d 'Print the stored profile lines as they are'

# plan and run
set -l planning '__fish_seen_subcommand_from plan run'
complete -c twinmere-cli -n "$planning; and not __twinmere_cli_pair_folder; and not __twinmere_cli_pair_code" -a '(__twinmere_cli_profiles)'
complete -c twinmere-cli -n "$planning; and __twinmere_cli_pair_folder" -a '(__fish_complete_directories)'
complete -c twinmere-cli -n "$planning; and __twinmere_cli_pair_code" -a '0000\tBackup 1101\tSynchronize'
complete -c twinmere-cli -n $planning -l pair -d 'A pair of folders (SOURCE TARGET [CODE]) to compare'
complete -c twinmere-cli -n $planning -l mode -x -a 'backup synchronize' -d 'Rules of a --pair given without a code'
complete -c twinmere-cli -n $planning -l backup-dir -x -a '(__fish_complete_directories)' -d 'Backup folder'
complete -c twinmere-cli -n $planning -l compare -x -a content -d 'Compare files by their contents too'
complete -c twinmere-cli -n '__fish_seen_subcommand_from plan run undo' -l exclude -x -d 'Leave out items matching a pattern'
complete -c twinmere-cli -n '__fish_seen_subcommand_from plan run undo' -l exclude-from -r -F -d 'Read exclude patterns from a file'

complete -c twinmere-cli -n '__fish_seen_subcommand_from plan' -l json -d 'Print JSON Lines'
complete -c twinmere-cli -n '__fish_seen_subcommand_from plan' -s 0 -d 'End entries with NUL'
complete -c twinmere-cli -n '__fish_seen_subcommand_from plan' -l summary -d 'Print the counts and bytes after the entries'
complete -c twinmere-cli -n '__fish_seen_subcommand_from plan' -l summary-only -d 'Print only the counts and bytes'

complete -c twinmere-cli -n '__fish_seen_subcommand_from run' -l no-backup -d 'Delete and overwrite without backup copies'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run undo' -l log -r -F -d 'Log file'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run' -l allow-empty-source -d 'Run even when a source folder is empty'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run undo' -l wait -d 'Wait for another run holding the lock'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run' -l keep-going -d 'Carry on after an entry fails'
complete -c twinmere-cli -n '__fish_seen_subcommand_from plan run undo' -l quiet -d 'Print no progress'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run' -l verbose -d 'Also print each backup made'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run' -s n -l dry-run -d 'Print the plan, changing nothing'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run' -l max-delete -x -d 'Refuse a profile deleting more items'
complete -c twinmere-cli -n '__fish_seen_subcommand_from run' -l create-target -d 'Make a missing target folder'

complete -c twinmere-cli -n '__fish_seen_subcommand_from undo' -l dry-run -d 'Print what would be done, changing nothing'
complete -c twinmere-cli -n '__fish_seen_subcommand_from undo' -l record -x -d 'Undo the Nth run from the end'
complete -c twinmere-cli -n '__fish_seen_subcommand_from undo' -l force -d 'Undo also items changed since the run'
