# Fails if a source built with ISA flags emits a weak (inline, template)
# function outside its own ZU_ISA_NS namespace: the linker could give that
# copy to code running where the set is not offered.  Weak data (the
# constexpr coefficient tables) holds no instructions and is allowed.
# -DNM=... -DOBJECTS=a.o;b.o
set(bad "")
foreach(obj IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} -C ${obj} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${obj}")
  endif()
  string(REPLACE "\n" ";" lines "${syms}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ [WV] (.*)$" AND NOT line MATCHES "::isa_(avx2|neon)::")
      list(APPEND bad "${obj}: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "weak code outside the set's namespace:\n${bad}")
endif()
