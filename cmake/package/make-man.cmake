# Writes the man page kestrion.1 from the host's own --help texts, so the
# page never says other than the program. cmake -DPROGRAM=... -DOUT=...
# -DVERSION=... -P make-man.cmake
function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed")
  endif()
  string(REPLACE "${PROGRAM}" "kestrion" text "${text}")
  # roff: a backslash is \e; a line may not begin with a dot or a quote.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main)
set(page ".TH KESTRION 1 \"\" \"kestrion ${VERSION}\" \"User Commands\"
.SH NAME
kestrion \\- find files by name, fast
.SH SYNOPSIS
.B kestrion
[\\fIOPTIONS\\fR] [\\fICOMMAND\\fR [\\fICOMMAND OPTIONS\\fR]]
.SH DESCRIPTION
Without a command, kestrion searches interactively. On a pipe, search prints
every match as one full path a line (with \\-0 ended by NUL); on a terminal
it shows name and folder.
.PP
.nf
${main}.fi
.SH COMMANDS
")
foreach(command index search duplicates drives scan-mft delete)
  help_of(text ${command})
  string(APPEND page ".SS \"kestrion ${command}\"\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH ENVIRONMENT
.TP
.B KESTRION_DRIVES
Drive letters and the folders they stand for, LETTER=FOLDER pairs separated
by semicolons (C=/;D=/mnt/data); unset means C=/.
.TP
.B XDG_CACHE_HOME
The index cache is kept in Kestrion/Cache below it (else ~/.cache).
.TP
.B XDG_STATE_HOME
The interactive history is kept in kestrion/history below it (else ~/.local/state).
.TP
.B NO_COLOR
No colour on a terminal.
.SH EXIT STATUS
0 matches listed or the command done; 1 no match, or a failed operation; 2 a usage error;
130 and 143 after SIGINT and SIGTERM (the session's index is saved first).
")
file(WRITE ${OUT} "${page}")
