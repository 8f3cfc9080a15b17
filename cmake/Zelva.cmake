# zelva_module(<target> [DELIVERABLE <name>] [LABEL <label>] [EXCLUDE <regex>] [DEPS <libs...>]
#              [INCLUDES <dirs...>] [TEST_DEPS <libs...>])
#
# One static library from every .cpp below the calling folder, except those in a
# "Tests" folder. Tests/*.cpp of the folder become one GoogleTest program,
# <target>_tests, registered with CTest and labelled with the deliverable and
# the label. A Tests/TestMain.cpp supplies its own main(); otherwise gtest_main does.
function(zelva_module target)
  cmake_parse_arguments(ZM "" "DELIVERABLE;LABEL;EXCLUDE" "DEPS;INCLUDES;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/Tests/")
  if(ZM_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ZM_EXCLUDE}")
  endif()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR} ${ZM_INCLUDES})
  target_link_libraries(${target} ${scope} Threads::Threads ${CMAKE_DL_LIBS} ${ZM_DEPS})

  if(ZELVA_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gmock ${ZM_TEST_DEPS})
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
      gtest_discover_tests(${target}_tests
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
    endif()
  endif()
endfunction()
