# Run at the start of an install: notes in MAPGEN_NEW_DIRS each directory
# that the install is about to create, that is each of MAPGEN_DIRS (relative
# to the prefix) and their parents that do not exist yet, for
# package/record-install.cmake to record. An install into DESTDIR, as cpack
# and packagers make, is not recorded.
set(MAPGEN_NEW_DIRS "")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
foreach(dir IN LISTS MAPGEN_DIRS)
  set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  while(NOT EXISTS "${dir}")
    list(APPEND MAPGEN_NEW_DIRS "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES MAPGEN_NEW_DIRS)
