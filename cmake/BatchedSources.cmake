# Batched sources (-DZELVA_BATCHED_SOURCES=ON, what ./test.sh and Tools/fuzz use): every library and program
# compiles its sources in batches of a few files per translation unit, so the common headers
# (the test framework's above all) are parsed once per batch instead of once per file. A
# developer's own build folder stays one file per translation unit unless it asks for this, so
# a file that forgets an include still fails there.
#
# Files listed in cmake/BatchedSourcesSkip.txt compile on their own: two files of one target that each
# keep a helper of the same name in an anonymous namespace (or a file-local `using`) cannot
# share a translation unit. A new clash shows up as a redefinition or "has no member" error in
# a batched build; add the file that fails to the list.
option(ZELVA_BATCHED_SOURCES "Compile each target's sources in batches of several per translation unit" OFF)
set(ZELVA_BATCH_SIZE 16 CACHE STRING "Source files per batched translation unit")
option(ZELVA_PCH "Batched builds share precompiled system headers (cmake/Precompiled.cmake)" ON)

function(zelva_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zelva_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(zelva_collect_dirs dir out)
  set(dirs ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zelva_collect_dirs(${sub} more)
    list(APPEND dirs ${more})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# Test programs compile at -O0 in optimised builds: their code is assertions and fixtures,
# where the optimiser's time buys nothing (the code under test keeps the build's level), and
# the test objects are most of a clean build's compile time (a test unit compiles in about
# two thirds of its time at -O1). Without ZELVA_TEST_DEBUG_INFO they also go without debug
# information.
set(ZELVA_TEST_OPTIMIZATION)
if(NOT ZELVA_TEST_DEBUG_INFO)
  set(ZELVA_TEST_OPTIMIZATION -g0)
endif()
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  list(APPEND ZELVA_TEST_OPTIMIZATION -O0)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/ClangTests.cmake)
zelva_collect_targets(${CMAKE_SOURCE_DIR} test_targets)
foreach(t ${test_targets})
  get_target_property(type ${t} TYPE)
  get_target_property(libs ${t} LINK_LIBRARIES)
  if(type STREQUAL "EXECUTABLE" AND libs MATCHES "GTest::")
    if(ZELVA_TEST_OPTIMIZATION)
      target_compile_options(${t} PRIVATE ${ZELVA_TEST_OPTIMIZATION})
    endif()
    zelva_tests_clang(${t})
  endif()
endforeach()

if(ZELVA_BATCHED_SOURCES)
  zelva_collect_targets(${CMAKE_SOURCE_DIR} all_targets)
  foreach(t ${all_targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZELVA_BATCH_SIZE})
    endif()
  endforeach()

  # Source-file properties belong to a directory: mark the listed files in every directory
  # that may build them.
  # A change to the list configures the build again.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/BatchedSourcesSkip.txt)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/BatchedSourcesSkip.txt skip REGEX "^[^#]")
  set(skip_paths)
  foreach(f ${skip})
    string(STRIP "${f}" f)
    if(f)
      list(APPEND skip_paths ${CMAKE_SOURCE_DIR}/${f})
    endif()
  endforeach()
  if(skip_paths)
    zelva_collect_dirs(${CMAKE_SOURCE_DIR} all_dirs)
    set_source_files_properties(${skip_paths} DIRECTORY ${all_dirs}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()

  if(ZELVA_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    include(${CMAKE_SOURCE_DIR}/cmake/Precompiled.cmake)
  endif()
endif()
