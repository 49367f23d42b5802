# Helpers shared by every component's CMakeLists.txt.

set(VANTORIX_WARNINGS -Wall -Wextra)

# The standard and third-party headers most sources include, parsed once per
# build into a precompiled header instead of once per source (the parse is
# about a third of a typical compile here; platform/ui/action.h brings the
# JSON header into most of them). Two hosts hold them, one for the libraries
# and one with the test framework for the test programs; every target reuses
# one, so the build holds two headers of some 130 MB each instead of one per
# target. A header is used only where the flags and macros it was made with
# match (-Winvalid-pch says where not), so every source is compiled -fPIC
# (Qt asks that of the programs too) and -pthread. The benchmarks and clang
# builds (the fuzz targets) do without.
# Test programs are compiled -O1 in optimised builds: the code under test is
# in the libraries, and a test body gains little from -O2 but costs its
# compile time. Their precompiled header is built the same way.
set(VANTORIX_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
option(VANTORIX_PCH "Precompile the common standard and library headers" ON)
set(VANTORIX_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
  <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <span>
  <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)

# Called once from the top CMakeLists.txt, after the packages are found.
function(vantorix_pch_hosts)
  if(NOT VANTORIX_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(host_source ${CMAKE_BINARY_DIR}/vantorix_pch_host.cpp)
  # Written only when its text changes: a new time stamp at every configure
  # would rebuild the headers and with them every source.
  file(CONFIGURE OUTPUT ${host_source} CONTENT "// Compiles the shared precompiled headers.\n")
  add_library(vantorix-pch-lib OBJECT ${host_source})
  set_target_properties(vantorix-pch-lib PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(vantorix-pch-lib PRIVATE fmt::fmt)
  target_precompile_headers(vantorix-pch-lib PRIVATE ${VANTORIX_PCH_HEADERS})
  vantorix_sanitize(vantorix-pch-lib)
  add_library(vantorix-pch-test OBJECT ${host_source})
  set_target_properties(vantorix-pch-test PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(vantorix-pch-test PRIVATE fmt::fmt GTest::gmock GTest::gtest)
  target_precompile_headers(vantorix-pch-test PRIVATE ${VANTORIX_PCH_HEADERS} <gtest/gtest.h>)
  target_compile_options(vantorix-pch-test PRIVATE ${VANTORIX_TEST_OPTIMIZE})
  vantorix_sanitize(vantorix-pch-test)
endfunction()

# vantorix_sheet_pch_host(): the test header with the sheet model's headers
# on top, for the test programs that link the sheet model (most of their
# compile time is spent parsing it). Called where the sheet model's library
# is defined.
function(vantorix_sheet_pch_host)
  if(NOT TARGET vantorix-pch-test)
    return()
  endif()
  set(host_source ${CMAKE_BINARY_DIR}/vantorix_pch_host.cpp)
  add_library(vantorix-pch-sheet OBJECT ${host_source})
  set_target_properties(vantorix-pch-sheet PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(vantorix-pch-sheet PRIVATE datatable GTest::gmock GTest::gtest)
  target_precompile_headers(vantorix-pch-sheet PRIVATE ${VANTORIX_PCH_HEADERS} <gtest/gtest.h>
    [["datatable/data_table.h"]])
  target_compile_options(vantorix-pch-sheet PRIVATE ${VANTORIX_TEST_OPTIMIZE})
  vantorix_sanitize(vantorix-pch-sheet)
endfunction()

# vantorix_own_pch(<target> <header>...): a library's own precompiled header,
# the shared one with the library's widely included headers on top, for a
# library whose sources mostly include those (parsing them is most of each
# compile). The library is defined with OWN_PCH so that it does not reuse the
# libraries' header.
function(vantorix_own_pch target)
  if(TARGET vantorix-pch-lib)
    target_precompile_headers(${target} PRIVATE ${VANTORIX_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# vantorix_app_pch_host(): the test header with the sheet model's headers and
# the window's root header (src/app/app_state.h) on top, for the test
# programs that link the application: parsing the root header and what it
# pulls in (Asio and Beast among them) was some 12 s of a 19 s compile.
# Called where the application's library is defined.
function(vantorix_app_pch_host)
  if(NOT TARGET vantorix-pch-test)
    return()
  endif()
  set(host_source ${CMAKE_BINARY_DIR}/vantorix_pch_host.cpp)
  add_library(vantorix-pch-app OBJECT ${host_source})
  set_target_properties(vantorix-pch-app PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(vantorix-pch-app PRIVATE vantorix-app GTest::gmock GTest::gtest)
  target_precompile_headers(vantorix-pch-app PRIVATE ${VANTORIX_PCH_HEADERS} <gtest/gtest.h>
    [["datatable/data_table.h"]] [["src/app/app_state.h"]])
  target_compile_options(vantorix-pch-app PRIVATE ${VANTORIX_TEST_OPTIMIZE})
  vantorix_sanitize(vantorix-pch-app)
endfunction()

# vantorix_pch_sources(lib|test|sheet <source>...): sources of a target with
# its own precompiled header that include none of the headers on top of it
# and so use a shared one instead. A precompiled header costs each source
# that uses it the instantiations and code its headers ask for (some 7 s for
# the window's root header), which a source that never includes them would
# pay for nothing. Listing a source here changes only its compile time.
function(vantorix_pch_sources kind)
  if(NOT TARGET vantorix-pch-${kind})
    return()
  endif()
  get_target_property(host_dir vantorix-pch-${kind} BINARY_DIR)
  set(header ${host_dir}/CMakeFiles/vantorix-pch-${kind}.dir/cmake_pch.hxx)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
    COMPILE_OPTIONS "-Winvalid-pch;-include;${header}" OBJECT_DEPENDS ${header}.gch)
endfunction()

# vantorix_pch(<target> lib|test|sheet|app): reuse a shared precompiled header.
function(vantorix_pch target kind)
  if(TARGET vantorix-pch-${kind})
    target_precompile_headers(${target} REUSE_FROM vantorix-pch-${kind})
  endif()
endfunction()

# Unity builds: each target's sources are compiled in batches, one
# translation unit per batch that includes its sources in turn, so the
# precompiled header's instantiations, the test framework's and the sheet
# model's templates are paid for once per batch instead of once per source.
# A batch stays small (editing one source recompiles its batch). Sources
# with their own compile options (vantorix_pch_sources, generated data) are
# compiled alone (CMake leaves them out of batches), as are those marked
# SKIP_UNITY_BUILD_INCLUSION. A file-local helper, constant or type needs a
# name that no other source of its target uses; a clash shows as a
# "redefinition" (or an ambiguous call) in the batch that brings both in.
option(VANTORIX_UNITY "Compile each target's sources in batches" ON)
set(VANTORIX_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")

# Targets to compile source by source (none today): list one here while its
# sources define file-local helpers, constants or types of the same name as
# a neighbour's (a unity batch would see both).
set(VANTORIX_UNITY_NOT_YET)

# vantorix_unity(<target>): batch the target's sources when VANTORIX_UNITY
# is on (clang's fuzz builds compile them one by one).
function(vantorix_unity target)
  if(VANTORIX_UNITY AND NOT VANTORIX_FUZZ AND NOT target IN_LIST VANTORIX_UNITY_NOT_YET)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${VANTORIX_UNITY_BATCH})
  endif()
endfunction()

function(vantorix_sanitize target)
  if(VANTORIX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# vantorix_component(<name> [OWN_PCH] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# OWN_PCH: the library sets up its own precompiled header.
# One library (shared unless VANTORIX_SHARED_LIBS is off); headers are included as "<component>/<file>.h" from the
# project root.
function(vantorix_component name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(VANTORIX_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VANTORIX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  vantorix_sanitize(${name})
  if(NOT ARG_OWN_PCH)
    vantorix_pch(${name} lib)
  endif()
  vantorix_unity(${name})
endfunction()

# vantorix_tests(<name> SOURCES ... DEPS ... [ENVIRONMENT VAR=value ...]
#                [SLOW <test name regex> ...])
# A GoogleTest executable whose tests CTest discovers when it runs. Tests
# matching a SLOW pattern are started first when tests run in parallel, so a
# fresh clone (which has no timings from an earlier run yet) does not end
# waiting for one long test started last.
function(vantorix_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENVIRONMENT;SLOW" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VANTORIX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE -fPIC ${VANTORIX_TEST_OPTIMIZE})
  vantorix_sanitize(${name})
  if(TARGET vantorix-pch-app AND "vantorix-app" IN_LIST ARG_DEPS)
    vantorix_pch(${name} app)
  elseif(TARGET vantorix-pch-sheet AND ("datatable" IN_LIST ARG_DEPS OR "vantorix-app" IN_LIST ARG_DEPS))
    vantorix_pch(${name} sheet)
  else()
    vantorix_pch(${name} test)
  endif()
  vantorix_unity(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  # Properties of the discovered tests are set from a script that runs after
  # discovery at test time (gtest_discover_tests would flatten a list-valued
  # ENVIRONMENT, so only its first entry would arrive).
  if(NOT ARG_ENVIRONMENT AND NOT ARG_SLOW)
    return()
  endif()
  set(script "if(DEFINED ${name}_TESTS)\n")
  if(ARG_ENVIRONMENT)
    string(APPEND script
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${ARG_ENVIRONMENT}\")\n")
  endif()
  foreach(pattern IN LISTS ARG_SLOW)
    string(APPEND script
      "  foreach(t IN LISTS ${name}_TESTS)\n"
      "    if(t MATCHES \"${pattern}\")\n"
      "      set_tests_properties(\${t} PROPERTIES COST 1000)\n"
      "    endif()\n"
      "  endforeach()\n")
  endforeach()
  string(APPEND script "endif()\n")
  set(props_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_props.cmake)
  file(WRITE ${props_script} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_script})
endfunction()

# libFuzzer targets; scripts/fuzz builds them with clang in its own build
# directory (VANTORIX_FUZZ=ON).
option(VANTORIX_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VANTORIX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VANTORIX_FUZZ needs clang (set CMAKE_CXX_COMPILER=clang++)")
endif()

# vantorix_fuzz(<name> <source> DEPS ...): one libFuzzer target, only in a
# VANTORIX_FUZZ build.
function(vantorix_fuzz name source)
  if(NOT VANTORIX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${VANTORIX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
