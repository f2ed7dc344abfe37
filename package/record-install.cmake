# Run at the end of an install: adds to MAPGEN_RECORD each file that this
# install put in place, with its SHA-256, so that the uninstall target can
# remove exactly those files, and each only while it is still the one that
# was installed. An install into DESTDIR, as cpack and packagers make,
# installs nothing on this machine and is not recorded.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(entries "")
if(EXISTS "${MAPGEN_RECORD}")
  # Earlier installs, to this prefix or another, less the files installed anew.
  file(STRINGS "${MAPGEN_RECORD}" old)
  foreach(entry IN LISTS old)
    string(SUBSTRING "${entry}" 65 -1 file)
    list(FIND CMAKE_INSTALL_MANIFEST_FILES "${file}" at)
    if(at EQUAL -1)
      string(APPEND entries "${entry}\n")
    endif()
  endforeach()
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(SHA256 "${file}" sum)
  string(APPEND entries "${sum} ${file}\n")
endforeach()
file(WRITE "${MAPGEN_RECORD}" "${entries}")
