# Installs the build into a folder of the build tree, checks what landed, and
# builds and runs a C consumer against it through pkg-config and through the
# CMake package.  Run with cmake -P; the arguments come from CMakeLists.txt.
cmake_minimum_required(VERSION 3.20)

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${PREFIX}" "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

run_checked("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")

set(lib "${PREFIX}/${LIBDIR}")
set(expected
  "${lib}/libzuresample.so.${VERSION}" "${lib}/libzuresample.so.${SOVERSION}" "${lib}/libzuresample.so"
  "${lib}/libzuresample.a" "${lib}/pkgconfig/zuresample.pc"
  "${lib}/cmake/zuresample/zuresampleConfig.cmake" "${lib}/cmake/zuresample/zuresampleConfigVersion.cmake"
  "${lib}/cmake/zuresample/zuresampleTargets.cmake")
set(headers "${PREFIX}/${INCLUDEDIR}/zuresample")
foreach(h zu_resampler.h zu_resample_v2.h zu_resampler2x.h zu_linear_src.h zu_resample_rom.h zu_platform.h
          zu_state.h zu_defs.h zu_limits.h zu_stream.h zuresample.hpp)
  list(APPEND expected "${headers}/${h}")
endforeach()
if(TOOL)
  list(APPEND expected "${PREFIX}/${BINDIR}/zu-resample" "${PREFIX}/${BINDIR}/zu-tone")
endif()
if(MAN_PAGES)
  list(APPEND expected "${PREFIX}/${MANDIR}/man1/zu-resample.1" "${PREFIX}/${MANDIR}/man1/zu-tone.1")
endif()
if(GST_PLUGIN)
  list(APPEND expected "${lib}/gstreamer-1.0/libgstzuresample.so")
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Nothing outside the prefix's own directories: no header left flat in
# include/, no library outside libdir.
file(GLOB flat "${PREFIX}/${INCLUDEDIR}/*.h")
if(flat)
  message(FATAL_ERROR "headers outside include/zuresample: ${flat}")
endif()
file(GLOB_RECURSE modules "${PREFIX}/*.so")
foreach(m IN LISTS modules)
  string(FIND "${m}" "${lib}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "a library outside ${LIBDIR}: ${m}")
  endif()
endforeach()

# The shared library carries the major version in its SONAME.
run_checked("readelf" "${READELF}" -d "${lib}/libzuresample.so.${VERSION}")
if(NOT run_output MATCHES "\\(SONAME\\)[^\n]*\\[libzuresample\\.so\\.${SOVERSION}\\]")
  message(FATAL_ERROR "SONAME is not libzuresample.so.${SOVERSION}:\n${run_output}")
endif()

set(flags "")
if(SANITIZE)
  set(flags -fsanitize=address,undefined)
endif()

# pkg-config, with only the installed tree in its search path: the .pc file
# must find the prefix from where it lies.
set(ENV{PKG_CONFIG_LIBDIR} "${lib}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
run_checked("pkg-config" pkg-config --cflags --libs zuresample)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
file(REAL_PATH "${PREFIX}" real_prefix)
foreach(f IN LISTS pc_flags)
  string(REGEX REPLACE "^-[IL]" "" dir "${f}")
  if(NOT dir STREQUAL f)
    file(REAL_PATH "${dir}" real_dir)
    string(FIND "${real_dir}" "${real_prefix}" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "pkg-config points outside the installed tree: ${f}")
    endif()
  endif()
endforeach()
run_checked("compiling through pkg-config"
  "${C_COMPILER}" ${flags} "${SOURCE}/consumer.c" ${pc_flags} "-Wl,-rpath,${lib}" -o "${WORK}/consumer_pc")
run_checked("running the pkg-config consumer" ${emulator} "${WORK}/consumer_pc")
message(STATUS "pkg-config: ${run_output}")

# The header's version, the .pc file's and the project's are one.
set(consumer_line "${run_output}")
run_checked("pkg-config --modversion" pkg-config --modversion zuresample)
string(STRIP "${run_output}" pc_version)
if(NOT pc_version STREQUAL VERSION OR NOT consumer_line MATCHES "zuresample ${VERSION},")
  message(FATAL_ERROR "versions differ: project ${VERSION}, zuresample.pc ${pc_version}, header: ${consumer_line}")
endif()

# The CMake package.  A cross build searches only the target's root, so it is
# pointed at the package directory itself.
set(configure "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/cmake" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}")
if(TOOLCHAIN)
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-Dzuresample_DIR=${lib}/cmake/zuresample")
else()
  list(APPEND configure "-DCMAKE_PREFIX_PATH=${PREFIX}")
endif()
if(SANITIZE)
  list(APPEND configure "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
endif()
run_checked("configuring the CMake consumer" ${configure})
run_checked("building the CMake consumer" "${CMAKE_COMMAND}" --build "${WORK}/cmake")
foreach(exe consumer_shared consumer_static)
  run_checked("running ${exe}" ${emulator} "${WORK}/cmake/${exe}")
  message(STATUS "${exe}: ${run_output}")
endforeach()
