# Writes the program's version into a header, at every build, from `git describe`: the nearest
# tag vX.Y[.Z] and the commits since it ("1.2.0-5-g1a2b3c4"), or without a tag 0.1 and the
# commit count ("0.1.412-g1a2b3c4"); "-dirty" when tracked files differ from the commit. Outside
# a checkout the plain fallback 0.1. The header is rewritten only when the text changes, so an
# unchanged version rebuilds nothing.
# Usage: cmake -DSRC=<repository> -DOUT=<header> -P version.cmake
set(_base 0.1)
set(_text ${_base})
set(_num "0,1,0,0")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} rev-parse --short=7 HEAD
                  OUTPUT_VARIABLE _hash OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc ERROR_QUIET)
endif()
if(GIT_FOUND AND _rc EQUAL 0)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} describe --tags --match "v[0-9]*" --long --dirty
                  OUTPUT_VARIABLE _desc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE _changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(_dirty "")
  if(NOT _changes STREQUAL "")
    set(_dirty "-dirty")
  endif()
  if(_rc EQUAL 0 AND _desc MATCHES "^v([0-9]+)\\.([0-9]+)(\\.([0-9]+))?-([0-9]+)-g([0-9a-f]+)")
    set(_patch ${CMAKE_MATCH_4})
    if(_patch STREQUAL "")
      set(_patch 0)
    endif()
    set(_text "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${_patch}")
    if(NOT CMAKE_MATCH_5 EQUAL 0)
      string(APPEND _text "-${CMAKE_MATCH_5}-g${CMAKE_MATCH_6}")
    endif()
    string(APPEND _text "${_dirty}")
    set(_num "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${_patch},${CMAKE_MATCH_5}")
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} rev-list --count HEAD
                    OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(_text "${_base}.${_count}-g${_hash}${_dirty}")
    set(_num "0,1,${_count},0")
  endif()
endif()

set(_header "// The program's version, written at build time by resources/version.cmake.
#pragma once
#define ZNDRX_VERSION \"${_text}\"
#define ZNDRX_VERSION_NUM ${_num}
")
set(_old "")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
endif()
if(NOT _old STREQUAL _header)
  file(WRITE ${OUT} "${_header}")
endif()
