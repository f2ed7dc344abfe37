# Run at the end of an install: adds to MAPGEN_RECORD each file that this
# install put in place, with its SHA-256, and each directory that it created
# (as package/note-new-dirs.cmake noted them), so that the uninstall target
# can remove exactly those: a file only while it is still the one that was
# installed, a directory only once it is empty. An install into DESTDIR, as
# cpack and packagers make, installs nothing on this machine and is not
# recorded. A line of the record is "<sha256> <file>" or "directory <dir>".
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(entries "")
if(EXISTS "${MAPGEN_RECORD}")
  # Earlier installs, to this prefix or another, less the files installed anew.
  file(STRINGS "${MAPGEN_RECORD}" old)
  foreach(entry IN LISTS old)
    string(REGEX REPLACE "^[^ ]* " "" path "${entry}")
    list(FIND CMAKE_INSTALL_MANIFEST_FILES "${path}" at)
    if(at EQUAL -1)
      string(APPEND entries "${entry}\n")
    endif()
  endforeach()
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(SHA256 "${file}" sum)
  string(APPEND entries "${sum} ${file}\n")
endforeach()
foreach(dir IN LISTS MAPGEN_NEW_DIRS)
  if(IS_DIRECTORY "${dir}")
    string(APPEND entries "directory ${dir}\n")
  endif()
endforeach()
file(WRITE "${MAPGEN_RECORD}" "${entries}")
