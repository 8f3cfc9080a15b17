# zelva_module(<target> [DELIVERABLE <name>] [LABEL <label>] [EXCLUDE <regex>] [DEPS <libs...>]
#              [INCLUDES <dirs...>] [TEST_DEPS <libs...>] [FILES <files...>]
#              [SOURCE_DIRS <dirs...>] [EXTRA_SOURCES <files...>] [TESTS_LINK <lib>] [NO_TESTS])
#
# One static library from every .cpp below the calling folder, except those in a "Tests"
# folder (or, with FILES, from just those files of the folder). SOURCE_DIRS adds every .cpp
# below further folders and EXTRA_SOURCES single files: where two subsystems call each other
# they share one library built from both folders. With TESTS_LINK no library is made: the
# folder's tests link the named one (the folder's code is built into it).
#
# Tests/*.cpp of the folder become one GoogleTest program, <target>_tests, registered with
# CTest and labelled with the deliverable and the label (NO_TESTS: none). A Tests/TestMain.cpp
# supplies its own main(); otherwise gtest_main does.
#
# Dependencies only point down: ./test.sh checks the library graph for cycles.
function(zelva_module target)
  cmake_parse_arguments(ZM "NO_TESTS" "DELIVERABLE;LABEL;EXCLUDE;TESTS_LINK"
                        "DEPS;INCLUDES;TEST_DEPS;FILES;SOURCE_DIRS;EXTRA_SOURCES" ${ARGN})
  if(ZM_FILES)
    set(srcs)
    foreach(file ${ZM_FILES})
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  foreach(dir ${ZM_SOURCE_DIRS})
    file(GLOB_RECURSE more CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND srcs ${more})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/Tests/")
  if(ZM_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ZM_EXCLUDE}")
  endif()
  list(APPEND srcs ${ZM_EXTRA_SOURCES})

  if(ZM_TESTS_LINK)
    set(library ${ZM_TESTS_LINK})
  else()
    set(library ${target})
    if(srcs)
      add_library(${target} STATIC ${srcs})
      set(scope PUBLIC)
    else()
      add_library(${target} INTERFACE)
      set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR} ${ZM_INCLUDES})
    target_link_libraries(${target} ${scope} Threads::Threads ${CMAKE_DL_LIBS} ${ZM_DEPS})
  endif()

  if(ZELVA_TESTS AND NOT ZM_NO_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${library} GTest::gmock ${ZM_TEST_DEPS})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/TestMain.cpp)
        target_link_libraries(${target}_tests PRIVATE GTest::gtest)
      else()
        target_link_libraries(${target}_tests PRIVATE GTest::gtest_main)
      endif()
      target_compile_definitions(${target}_tests PRIVATE
        ZELVA_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Tests"
        ZELVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
      # Labels go on the folder: every test in it carries the deliverable and the folder.
      set_property(DIRECTORY APPEND PROPERTY LABELS ${ZM_DELIVERABLE} ${ZM_LABEL})
      zelva_isolate_test_program(${target}_tests)
      gtest_discover_tests(${target}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
    endif()
  endif()
endfunction()

# A GoogleTest program's tests run through the test launcher (cmake/isolated-test, set up in the
# top CMakeLists.txt), each with a home of its own; call it before gtest_discover_tests.
function(zelva_isolate_test_program target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${ZELVA_TEST_LAUNCHER})
endfunction()

# Once the whole tree is configured, the batched-sources settings apply to every target.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/cmake/BatchedSources.cmake)
