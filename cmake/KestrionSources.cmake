# Sources are found by folder, so a new file in a room needs no list edit.
# kestrion_glob(<var> <folder>...) collects *.cpp below the folders, keeping
# only this build's platform backend.
function(kestrion_glob var)
  set(found)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE part CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND found ${part})
  endforeach()
  if(WIN32)
    list(FILTER found EXCLUDE REGEX "/posix/")
  else()
    list(FILTER found EXCLUDE REGEX "/win32/")
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
