# Compares the defined dynamic symbols of a shared library (the library, or
# a drop-in library, whose version suffixes name@@node are dropped) with its
# list of documented names, and checks that it needs no C++ runtime.
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(actual "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)(@.*)?$")
    set(sym "${CMAKE_MATCH_1}")
    # Markers that every shared object carries.
    if(NOT sym MATCHES "^(_init|_fini|_edata|_end|__bss_start|_ITM_.*|__gmon_start__|__start___sancov_.*|__stop___sancov_.*)$")
      list(APPEND actual "${sym}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES actual)
file(STRINGS ${EXPECTED} expected REGEX "^[A-Za-z_]")
list(SORT actual)
list(SORT expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  message(FATAL_ERROR "exported symbols of ${LIB} differ\n  missing: ${missing}\n  extra: ${extra}")
endif()
list(LENGTH actual n)
message(STATUS "${n} exported symbols, as documented")

# A sanitized build links the sanitizer runtimes' own needs; the check is for
# the library as shipped.
if(SANITIZED)
  return()
endif()
execute_process(COMMAND ${READELF} -d ${LIB} OUTPUT_VARIABLE dyn)
if(dyn MATCHES "libstdc\\+\\+|libc\\+\\+")
  message(FATAL_ERROR "${LIB} needs a C++ runtime:\n${dyn}")
endif()
