# A README block between "<!-- NAME begin -->" and "<!-- NAME end -->" (the
# markers scripts/readme_block.py rewrites) is what a program prints now.
#   cmake -DNAME=... -DREADME=... -DCOMMAND="prog|arg|..." [-DMASK=regex] -P readme_block.cmake
# (COMMAND's words apart by "|", as add_test would split a list).
# MASK: a regular expression whose matches are blanked in both texts before
# they are compared, for a figure that varies from run to run.
string(REPLACE "|" ";" COMMAND "${COMMAND}")
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE printed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${COMMAND} failed: ${rc}")
endif()
file(READ ${README} readme)
set(begin "<!-- ${NAME} begin -->\n")
string(FIND "${readme}" "${begin}" at)
string(FIND "${readme}" "<!-- ${NAME} end -->" end)
if(at EQUAL -1 OR end EQUAL -1 OR end LESS at)
  message(FATAL_ERROR "no ${NAME} block in the README")
endif()
string(LENGTH "${begin}" n)
math(EXPR from "${at} + ${n}")
math(EXPR len "${end} - ${from}")
string(SUBSTRING "${readme}" ${from} ${len} block)
if(MASK)
  string(REGEX REPLACE "${MASK}" "<varies>" printed "${printed}")
  string(REGEX REPLACE "${MASK}" "<varies>" block "${block}")
endif()
if(NOT block STREQUAL printed)
  message(FATAL_ERROR "the README's ${NAME} block differs from what the program prints now:\n"
    "--- README\n${block}--- printed\n${printed}"
    "Regenerate it: the program's output | scripts/readme_block.py ${NAME}")
endif()
