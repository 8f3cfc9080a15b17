# The test programs' own sources compile with clang (cmake/clang-test-compile, a compiler
# launcher set on those targets only); the libraries, tools, benchmarks and the player stay on
# the build's GCC, and the test programs still link with it. The test objects are about half of
# a clean build's compile time, and clang compiles them at -O0 in about three fifths of GCC's
# time: a clean ./test.sh build takes a sixth to a fifth less CPU time. Off where the build
# already uses clang, and with sanitizers or the fuzzers: the sanitizer run-times of the two
# compilers do not mix in one program.
find_program(ZELVA_CLANGXX NAMES clang++-14 clang++)
set(zelva_tests_clang_fits OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ZELVA_ASAN AND NOT ZELVA_FUZZ
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(zelva_tests_clang_fits ON)
endif()
set(zelva_tests_clang_default OFF)
if(ZELVA_CLANGXX)
  set(zelva_tests_clang_default ON)
endif()
option(ZELVA_TESTS_CLANG "Compile the test programs' own sources with clang (cmake/ClangTests.cmake)"
       ${zelva_tests_clang_default})

set(ZELVA_TESTS_CLANG_LAUNCHER)
if(ZELVA_TESTS_CLANG AND zelva_tests_clang_fits)
  if(NOT ZELVA_CLANGXX)
    message(FATAL_ERROR "ZELVA_TESTS_CLANG needs clang++ (ZELVA_CLANGXX)")
  endif()
  set(ZELVA_TESTS_CLANG_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/clang-test-compile ${ZELVA_CLANGXX})
  if(CCACHE_PROGRAM)
    # The cache's settings (the top CMakeLists.txt) reach it through the environment.
    set(zelva_ccache_environment ${ZELVA_CCACHE})
    list(REMOVE_ITEM zelva_ccache_environment ${CCACHE_PROGRAM})
    set(ZELVA_TESTS_CLANG_LAUNCHER ${zelva_ccache_environment} ${ZELVA_TESTS_CLANG_LAUNCHER} ${CCACHE_PROGRAM})
  endif()
  list(APPEND ZELVA_TESTS_CLANG_LAUNCHER --)
endif()

# Called for every test program (and the donor of their precompiled header, which must come
# from the same compiler).
function(zelva_tests_clang target)
  if(ZELVA_TESTS_CLANG_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${ZELVA_TESTS_CLANG_LAUNCHER}")
  endif()
endfunction()

# The launcher's precompiled header and the compiler cache: a second clone must compile with
# a header of its own, not one the cache kept from another clone.
if(ZELVA_TESTS AND ZELVA_TESTS_CLANG_LAUNCHER AND CCACHE_PROGRAM)
  add_test(NAME ClangPrecompiledHeaderCache
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/Tests/clang_pch_cache.sh ${ZELVA_CLANGXX} ${CCACHE_PROGRAM})
  set_tests_properties(ClangPrecompiledHeaderCache PROPERTIES TIMEOUT 120 LABELS "Build")
endif()
