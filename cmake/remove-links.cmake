# cmake -DFOLDER=<folder> -P remove-links.cmake: removes every symbolic link inside FOLDER (the
# links themselves, never what they point to). Data folders written before they held only files
# of their own linked their class libraries and configuration to the system's: writing into such
# a link would write the system's files.
if(NOT IS_DIRECTORY "${FOLDER}")
  return()
endif()
cmake_policy(SET CMP0009 NEW)
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${FOLDER}/*")
foreach(entry IN LISTS entries)
  if(IS_SYMLINK "${entry}")
    file(REMOVE "${entry}")
  endif()
endforeach()
