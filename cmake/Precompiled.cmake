# Precompiled headers for the batched builds (./test.sh's GCC builds, where clang builds the test
# programs' one as cmake/ClangTests.cmake says, and Tools/fuzz's clang build; a developer's build
# folder parses every header as written). Each batch would otherwise
# parse the standard library (and, in a test program, the test framework) again: three shared
# precompiled headers, one for libraries and tools, one for test programs and one for the
# benchmark programs, cut that to one parse per build. Every target compiles with the same
# options, so one header built by a donor target serves them all. GCC falls back to the plain
# header where a precompiled one does not fit, so a mismatch costs time, never correctness;
# clang refuses a precompiled header built with other language or code-generation options, so
# there every target that reuses one must keep the donor's options (macros of its own on the
# command line are fine).
#
# Only system headers go in: a project header here would hide a missing include from the
# batched build and rebuild everything on each change.
set(zelva_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <functional> <limits> <map> <memory> <mutex> <optional>
  <set> <string> <string_view> <thread> <tuple> <type_traits> <unordered_map> <utility> <vector>)
set(zelva_pch_tests ${zelva_pch_std} <filesystem> <fstream> <sstream> <gtest/gtest.h> <gmock/gmock.h>)

function(zelva_pch_headers out)
  set(list)
  foreach(h ${ARGN})
    list(APPEND list "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  set(${out} ${list} PARENT_SCOPE)
endfunction()

# The donors: a library (position-independent like every library here) and a program (as the
# test programs, which compile position-independent executables), both threaded (-pthread
# defines a macro a precompiled header must agree on).
zelva_pch_headers(std_headers ${zelva_pch_std})
zelva_pch_headers(test_headers ${zelva_pch_tests})
add_library(zelva_pch_library STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/PchDonor.cpp)
target_link_libraries(zelva_pch_library PRIVATE Threads::Threads)
target_precompile_headers(zelva_pch_library PRIVATE ${std_headers})
# The fuzz build has no test programs.
if(TARGET GTest::gmock)
  add_executable(zelva_pch_tests ${CMAKE_SOURCE_DIR}/cmake/pch/PchDonorMain.cpp)
  target_link_libraries(zelva_pch_tests PRIVATE GTest::gmock Threads::Threads)
  # The optimisation level is part of what a precompiled header must agree on.
  target_compile_options(zelva_pch_tests PRIVATE ${ZELVA_TEST_OPTIMIZATION})
  target_precompile_headers(zelva_pch_tests PRIVATE ${test_headers})
  # Built by the test programs' compiler (cmake/ClangTests.cmake).
  zelva_tests_clang(zelva_pch_tests)
endif()

# The benchmark programs: executables, one source each, that all parse the benchmark
# framework.
set(zelva_pch_bench_donor)
if(ZELVA_BENCHMARKS AND NOT ZELVA_FUZZ)
  find_package(benchmark QUIET)
endif()
if(TARGET benchmark::benchmark)
  zelva_pch_headers(bench_headers ${zelva_pch_std} <benchmark/benchmark.h>)
  add_executable(zelva_pch_bench ${CMAKE_SOURCE_DIR}/cmake/pch/PchDonorMain.cpp)
  target_link_libraries(zelva_pch_bench PRIVATE benchmark::benchmark Threads::Threads)
  # At the benchmarks' own level (-O0 when they are only compile-checked).
  if(ZELVA_BENCHMARKS_UNOPTIMISED)
    target_compile_options(zelva_pch_bench PRIVATE -O0)
  endif()
  if(NOT ZELVA_TEST_DEBUG_INFO)
    target_compile_options(zelva_pch_bench PRIVATE -g0)
  endif()
  target_precompile_headers(zelva_pch_bench PRIVATE ${bench_headers})
  set(zelva_pch_bench_donor zelva_pch_bench)
endif()

foreach(t ${all_targets})
  if(t MATCHES "^zelva_pch_")
    continue()
  endif()
  get_target_property(type ${t} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
    continue()
  endif()
  # The donors hold C++ headers only: a target with C sources keeps its plain compile.
  get_target_property(srcs ${t} SOURCES)
  if(NOT srcs MATCHES "\\.(cpp|cc|cxx)(;|$)" OR srcs MATCHES "\\.c(;|$)")
    continue()
  endif()
  get_target_property(libs ${t} LINK_LIBRARIES)
  if(type STREQUAL "EXECUTABLE" AND libs MATCHES "GTest::")
    target_precompile_headers(${t} REUSE_FROM zelva_pch_tests)
  elseif(type STREQUAL "EXECUTABLE" AND zelva_pch_bench_donor AND libs MATCHES "benchmark::")
    target_precompile_headers(${t} REUSE_FROM zelva_pch_bench)
  elseif(NOT type STREQUAL "EXECUTABLE")
    target_precompile_headers(${t} REUSE_FROM zelva_pch_library)
  endif()
endforeach()
