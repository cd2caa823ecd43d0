# The libraries the loader links, as targets of both builds:
#   deps::sndfile deps::flac deps::mpg123 deps::opusfile (with opus and ogg) deps::zlib
#   deps::stb     the include folder of the stb headers (stb/stb_vorbis.h); the adapter that
#                 includes stb_vorbis.h compiles its implementation
#   sdk7z         the 7-Zip C SDK's 7z archive decoder (7z.h, 7zCrc.h, ... on its include path)
#   nukedopl      Nuked OPL3 (nukedopl.h)
# The host build takes Debian's -dev packages; the win32 build takes the static libraries that
# scripts/deps builds once from Debian's source packages under ZNDRX_DEPS. The 7-Zip SDK and
# Nuked OPL3 are compiled here from the same source packages for both builds.

set(ZNDRX_DEPS "${ZNDRX_STAGE}/deps" CACHE PATH "folder of the fetched and cross-built dependencies")
# Their folder is "deps" in what the compiler writes (as scripts/deps builds them), wherever it is.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${ZNDRX_DEPS}=deps>")
set(_deps_script "${CMAKE_SOURCE_DIR}/scripts/deps")
# A new pin in the script reconfigures, which fetches and builds what the pin changed.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_deps_script}")
if(ZNDRX_WIN32)
  set(_deps_what win32)
else()
  set(_deps_what fetch)
endif()
execute_process(COMMAND "${_deps_script}" "${ZNDRX_DEPS}" ${_deps_what} COMMAND_ERROR_IS_FATAL ANY)

# The unpacked folder of a pinned source package, by name.
function(zndrx_dep_source out name)
  file(GLOB _d LIST_DIRECTORIES true "${ZNDRX_DEPS}/src/${name}_*")
  list(FILTER _d EXCLUDE REGEX "\\.(tar\\..*|dsc)$")
  list(LENGTH _d _n)
  if(NOT _n EQUAL 1)
    message(FATAL_ERROR "source of ${name} not found (or more than one) under ${ZNDRX_DEPS}/src")
  endif()
  set(${out} "${_d}" PARENT_SCOPE)
endfunction()

find_package(ZLIB REQUIRED)
add_library(deps::zlib ALIAS ZLIB::ZLIB)

if(ZNDRX_WIN32)
  set(_w "${ZNDRX_DEPS}/win32")
  function(zndrx_dep_lib name file)
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${_w}/lib/${file}"
      INTERFACE_INCLUDE_DIRECTORIES "${_w}/include")
  endfunction()
  zndrx_dep_lib(deps::sndfile libsndfile.a)
  zndrx_dep_lib(deps::flac libFLAC.a)
  set_property(TARGET deps::flac APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)
  zndrx_dep_lib(deps::mpg123 libmpg123.a)
  target_link_libraries(deps::mpg123 INTERFACE shlwapi)
  zndrx_dep_lib(deps::ogg libogg.a)
  zndrx_dep_lib(deps::opus libopus.a)
  set_property(TARGET deps::opus APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${_w}/include/opus")
  zndrx_dep_lib(deps::opusfile libopusfile.a)
  target_link_libraries(deps::opusfile INTERFACE deps::opus deps::ogg)
  # The stb headers are Debian's (libstb-dev); the cross compiler must not see the rest of
  # /usr/include, so the one header is linked into a folder of its own.
  set(_stb "${CMAKE_BINARY_DIR}/deps-include")
  file(MAKE_DIRECTORY "${_stb}/stb")
  file(CREATE_LINK /usr/include/stb/stb_vorbis.h "${_stb}/stb/stb_vorbis.h" SYMBOLIC)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZDEP_SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
  pkg_check_modules(ZDEP_FLAC REQUIRED IMPORTED_TARGET GLOBAL flac)
  pkg_check_modules(ZDEP_MPG123 REQUIRED IMPORTED_TARGET GLOBAL libmpg123)
  pkg_check_modules(ZDEP_OPUSFILE REQUIRED IMPORTED_TARGET GLOBAL opusfile)
  add_library(deps::sndfile ALIAS PkgConfig::ZDEP_SNDFILE)
  add_library(deps::flac ALIAS PkgConfig::ZDEP_FLAC)
  add_library(deps::mpg123 ALIAS PkgConfig::ZDEP_MPG123)
  add_library(deps::opusfile ALIAS PkgConfig::ZDEP_OPUSFILE)
  set(_stb /usr/include)
endif()
if(NOT EXISTS "${_stb}/stb/stb_vorbis.h")
  message(FATAL_ERROR "stb/stb_vorbis.h not found: install libstb-dev (scripts/bootstrap)")
endif()
add_library(zdep_stb INTERFACE)
target_include_directories(zdep_stb SYSTEM INTERFACE "${_stb}")
add_library(deps::stb ALIAS zdep_stb)

# The 7-Zip C SDK: the 7z archive reader and the decoders it calls, as a static library.
zndrx_dep_source(_7z 7zip)
set(_7zc "${_7z}/C")
add_library(sdk7z STATIC)
foreach(f 7zAlloc 7zArcIn 7zBuf 7zBuf2 7zCrc 7zCrcOpt 7zDec 7zStream Bcj2 Bra Bra86 BraIA64 CpuArch
    Delta Lzma2Dec LzmaDec Ppmd7 Ppmd7Dec)
  target_sources(sdk7z PRIVATE "${_7zc}/${f}.c")
endforeach()
target_include_directories(sdk7z SYSTEM PUBLIC "${_7zc}")
# Every coder 7-Zip writes by default or on request: LZMA, LZMA2, PPMd and the branch filters.
target_compile_definitions(sdk7z PRIVATE Z7_PPMD_SUPPORT)
# Outside code: its own warnings are not ours to fix.
target_compile_options(sdk7z PRIVATE -w)
if(ZNDRX_HOST AND ZNDRX_SANITIZE)
  # The SDK reads unaligned words on x86 on purpose (CpuArch.h) and sets empty buffers' ends as
  # a null pointer plus 0 (7zDec.c); both are fine on every target it supports.
  target_compile_options(sdk7z PRIVATE -fno-sanitize=alignment,pointer-overflow)
endif()

# Nuked OPL3, as Debian's adplug source package carries it.
zndrx_dep_source(_adplug adplug)
# Its header alone goes on the include path, not the rest of adplug's.
file(COPY "${_adplug}/src/nukedopl.h" DESTINATION "${CMAKE_BINARY_DIR}/nukedopl-include")
add_library(nukedopl STATIC "${_adplug}/src/nukedopl.c")
target_include_directories(nukedopl SYSTEM PUBLIC "${CMAKE_BINARY_DIR}/nukedopl-include")
target_compile_options(nukedopl PRIVATE -w)
