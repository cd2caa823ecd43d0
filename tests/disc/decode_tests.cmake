# Tests of the audio decoders and the DCL explode decoder (included from this folder's
# CMakeLists.txt): fixtures made at test time by sox, flac, lame, oggenc and opusenc.
set(AUDIO_FX ${CMAKE_BINARY_DIR}/audio-fixtures)
add_test(NAME audio_fixtures COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_audio_fixtures.py ${AUDIO_FX})
set_tests_properties(audio_fixtures PROPERTIES FIXTURES_SETUP audio_fx)
if(ZNDRX_WIN32)
  string(REPLACE "/" "\\\\" _afx "Z:${AUDIO_FX}")
else()
  set(_afx "${AUDIO_FX}")
endif()
add_executable(decode_tests decode_test.cpp)
target_link_libraries(decode_tests PRIVATE zportable gtest_main gtest)
target_compile_definitions(decode_tests PRIVATE "AUDIO_FIXTURES=\"${_afx}\"")
add_test(NAME decode_tests COMMAND decode_tests)
set_tests_properties(decode_tests PROPERTIES FIXTURES_REQUIRED audio_fx)

# StormLib's streams, made through its library by a script, for both builds.
set(DCL_FX ${CMAKE_BINARY_DIR}/dcl-fixtures)
add_test(NAME dcl_fixtures COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_dcl_fixtures.py ${DCL_FX})
set_tests_properties(dcl_fixtures PROPERTIES FIXTURES_SETUP dcl_fx)
if(ZNDRX_WIN32)
  string(REPLACE "/" "\\\\" _dfx "Z:${DCL_FX}")
else()
  set(_dfx "${DCL_FX}")
endif()
add_executable(blast_file_tests blast_files_test.cpp)
target_link_libraries(blast_file_tests PRIVATE zportable gtest_main gtest)
target_compile_definitions(blast_file_tests PRIVATE "DCL_FIXTURES=\"${_dfx}\"")
add_test(NAME blast_file_tests COMMAND blast_file_tests)
set_tests_properties(blast_file_tests PROPERTIES FIXTURES_REQUIRED dcl_fx)

if(ZNDRX_HOST)
  # The DCL decoder against StormLib's coder (host build: Debian's libstorm-dev).
  find_library(STORM_LIB storm REQUIRED)
  add_executable(blast_tests blast_test.cpp)
  target_link_libraries(blast_tests PRIVATE zportable ${STORM_LIB} gtest_main gtest)
  add_test(NAME blast_tests COMMAND blast_tests)

  # Fuzzing: seeds written by StormLib, the decoder compiled with coverage instrumentation.
  add_executable(blast_seeds blast_seeds.cpp)
  target_include_directories(blast_seeds PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(blast_seeds PRIVATE ${STORM_LIB})
  set(_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds/blast)
  add_test(NAME blast_seeds COMMAND sh -c "rm -rf ${_seeds} && mkdir -p ${_seeds} && $<TARGET_FILE:blast_seeds> ${_seeds}")
  set_tests_properties(blast_seeds PROPERTIES FIXTURES_SETUP blast_seeds)
  if(ZNDRX_FUZZ)
    zndrx_fuzzer(blast_fuzz SOURCES fuzz_blast.cpp ${CMAKE_SOURCE_DIR}/disc/blast.cpp SEEDS ${_seeds}
      FIXTURE blast_seeds)
  endif()

  # Benchmark: decoding speed against SCompExplode on the same streams, optimised, no sanitizers.
  add_executable(blast_bench bench_blast.cpp ${CMAKE_SOURCE_DIR}/disc/blast.cpp)
  target_include_directories(blast_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(blast_bench PRIVATE ${STORM_LIB})
  set_property(TARGET blast_bench PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra)
  set_property(TARGET blast_bench PROPERTY LINK_OPTIONS "")
  add_test(NAME blast_bench COMMAND blast_bench)
  set_tests_properties(blast_bench PROPERTIES LABELS bench)
endif()
