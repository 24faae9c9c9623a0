# The shared library keeps no writable static storage of its own beyond a
# few words: its tables are constant (read-only, shared between processes)
# and every other byte it uses comes through the host's memory services.
# Sums the writable sections that stay writable after relocation (the
# linker's own .got.plt and the relocated-then-protected sections aside) and
# names the symbols in them when the sum is over the bound.
set(bound 128)
if(SANITIZED)
  return()  # the sanitizers' runtimes bring their own data
endif()
execute_process(COMMAND ${READELF} -S -W ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(total 0)
set(seen "")
foreach(line IN LISTS lines)
  # [Nr] Name Type Address Off Size ES Flg ...
  if(line MATCHES "\\] +([^ ]+) +[A-Z_0-9]+ +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+) +[0-9a-f]+ +([A-Z]+)")
    set(name "${CMAKE_MATCH_1}")
    set(size_hex "${CMAKE_MATCH_2}")
    set(flags "${CMAKE_MATCH_3}")
    if(flags MATCHES "W" AND NOT name MATCHES "^\\.(init_array|fini_array|data\\.rel\\.ro.*|dynamic|got|got\\.plt)$")
      math(EXPR size "0x${size_hex}")
      math(EXPR total "${total} + ${size}")
      list(APPEND seen "${name} ${size}")
    endif()
  endif()
endforeach()
if(total GREATER bound)
  execute_process(COMMAND ${NM} -C -S --size-sort ${LIB} OUTPUT_VARIABLE syms)
  string(REGEX MATCHALL "[^\n]* [bBdD] [^\n]*" data_syms "${syms}")
  string(REPLACE ";" "\n  " data_syms "${data_syms}")
  message(FATAL_ERROR "${total} bytes of writable static storage (bound ${bound}): ${seen}\n  ${data_syms}")
endif()
message(STATUS "${total} bytes of writable static storage: ${seen}")
