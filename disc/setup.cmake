# Installation from a disc image: portable (with one file of writing operations per platform);
# the setup flow and its window belong to the loader proper.
set(ZNDRX_SETUP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/setup_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iso9660.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resample.cpp)
if(ZNDRX_WIN32)
  set(_setup_fs ${CMAKE_CURRENT_LIST_DIR}/setup_fs_win32.cpp)
  list(APPEND ZNDRX_SETUP_SOURCES ${_setup_fs})
  target_sources(zcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/setup_flow.cpp)
else()
  set(_setup_fs ${CMAKE_CURRENT_LIST_DIR}/setup_fs_posix.cpp)
  list(APPEND ZNDRX_SETUP_SOURCES ${_setup_fs})
endif()
target_sources(zportable PRIVATE ${ZNDRX_SETUP_SOURCES})
# For targets that compile the setup again with other flags: its sources and the decoders it calls
# (their libraries: ZNDRX_SETUP_LIBS).
file(GLOB _decoders ${CMAKE_CURRENT_LIST_DIR}/decode*.cpp)
set_property(GLOBAL PROPERTY ZNDRX_SETUP_SOURCES ${ZNDRX_SETUP_SOURCES} ${_decoders}
  ${CMAKE_CURRENT_LIST_DIR}/blast.cpp)
set_property(GLOBAL PROPERTY ZNDRX_SETUP_LIBS deps::sndfile deps::flac deps::mpg123 deps::opusfile deps::stb)
# The file operations alone (write_file, mkdirs, wav_write), which the 3DO import shares.
set_property(GLOBAL PROPERTY ZNDRX_SETUP_FILE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_files.cpp ${_setup_fs})
