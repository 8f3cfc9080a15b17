# The modules that register themselves by name are listed twice: in the module manager's
# X-macro ZELVA_MODULE_REGISTRATION_LIST (Runtime/Objects/Modules/ModuleManager.h), which
# ModuleManager::Load calls in order, and in the CMake list of the programs that keep them
# (name:target, Runtime/WindowsPlayer/CMakeLists.txt), which forces each name's registration
# function into the link. zelva_check_module_registration_list compares the two: the same names,
# each once.
#
# Also a script, for its tests:
#   cmake -DHEADER=<ModuleManager.h> "-DMODULES=<name:target;...>" -P cmake/ModuleRegistrationList.cmake
# prints "module lists agree: N modules" or fails with what differs.
if(CMAKE_SCRIPT_MODE_FILE)
  # A script run has no project's policies; the functions below keep the ones set here.
  cmake_policy(VERSION 3.25)
endif()

# The names of the X-macro's entries, in order.
function(zelva_read_module_registration_list header out)
  file(READ ${header} text)
  # The macro's definition: its first line and every line continued with a backslash.
  string(REGEX MATCH "#define ZELVA_MODULE_REGISTRATION_LIST\\(X\\)([^\n]*\\\\\n)*[^\n]*" block "${text}")
  if(NOT block)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "X\\([A-Za-z0-9_]+\\)" entries "${block}")
  set(names)
  foreach(entry ${entries})
    string(REGEX REPLACE "X\\(([A-Za-z0-9_]+)\\)" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Sets <error> to an empty string when <modules> (name:target entries) and the header's list
# name the same modules each once, else to a message naming what differs.
function(zelva_check_module_registration_list header modules error)
  zelva_read_module_registration_list(${header} macro_names)
  set(problems)
  if(NOT macro_names)
    list(APPEND problems "no ZELVA_MODULE_REGISTRATION_LIST entries found in ${header}")
  endif()
  set(cmake_names)
  foreach(entry ${modules})
    if(NOT entry MATCHES "^([A-Za-z0-9_]+):([A-Za-z0-9_]+)$")
      list(APPEND problems "\"${entry}\" is not name:target")
      continue()
    endif()
    list(APPEND cmake_names ${CMAKE_MATCH_1})
  endforeach()
  foreach(side macro cmake)
    set(seen)
    foreach(name ${${side}_names})
      if(name IN_LIST seen)
        list(APPEND problems "${name} is listed twice in the ${side} list")
      endif()
      list(APPEND seen ${name})
    endforeach()
  endforeach()
  foreach(name ${macro_names})
    if(NOT name IN_LIST cmake_names)
      list(APPEND problems "${name} is in the header's list but not in the CMake list")
    endif()
  endforeach()
  foreach(name ${cmake_names})
    if(NOT name IN_LIST macro_names)
      list(APPEND problems "${name} is in the CMake list but not in the header's list")
    endif()
  endforeach()
  list(JOIN problems "; " message)
  set(${error} "${message}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  zelva_check_module_registration_list("${HEADER}" "${MODULES}" problems)
  if(problems)
    message(FATAL_ERROR "module lists differ: ${problems}")
  endif()
  list(LENGTH MODULES count)
  message("module lists agree: ${count} modules")
endif()
