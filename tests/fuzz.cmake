# Fuzz targets: one function builds a libFuzzer program and registers its two runs, so that
# every fuzzer is set up alike. Fuzzers exist only in the sanitized host build (clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer); ZNDRX_FUZZ says whether this build has them,
# and a folder puts its fuzz libraries and zndrx_fuzzer calls under `if(ZNDRX_FUZZ)`.
#
# The two runs of a fuzzer NAME:
#   NAME       label `fuzz`, 10 seconds (part of `make test`);
#   NAME_long  label `fuzz-long`, FUZZ_SECONDS seconds from the environment (default 600, `make fuzz`).
# Both grow the same corpus, build/host/fuzz/NAME, starting from the seed folders.
if(ZNDRX_HOST AND ZNDRX_SANITIZE)
  set(ZNDRX_FUZZ ON)
else()
  set(ZNDRX_FUZZ OFF)
endif()

# zndrx_fuzzer(NAME SOURCES file... [LIBS target...] [SEEDS folder...] [FIXTURE name]
#              [OPTIONS libfuzzer-option...] [PREPARE shell-command])
#   SOURCES  the fuzz target's own sources, compiled with coverage instrumentation; code that
#            comes from LIBS must be instrumented by its library (-fsanitize=fuzzer-no-link).
#   SEEDS    folders of seed inputs (may be none); FIXTURE the ctest fixture that makes them.
#   OPTIONS  extra libFuzzer options (-timeout=5, -max_len=..., -rss_limit_mb=...).
#   PREPARE  a shell command run before the fuzzer (for example to gather seeds into a folder).
function(zndrx_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 F "" "FIXTURE;PREPARE" "SOURCES;LIBS;SEEDS;OPTIONS")
  if(NOT F_SOURCES)
    message(FATAL_ERROR "zndrx_fuzzer(${name}): SOURCES missing")
  endif()
  # The log is silenced (tests/common/logquiet.cpp): millions of runs neither print nor pile up lines.
  add_executable(${name} ${F_SOURCES} ${ZNDRX_TEST_LOG_QUIET} ${CMAKE_SOURCE_DIR}/base/log.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(F_LIBS)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  endif()

  set(_corpus ${CMAKE_BINARY_DIR}/fuzz/${name})
  set(_run "mkdir -p ${_corpus}")
  if(F_PREPARE)
    string(APPEND _run " && ${F_PREPARE}")
  endif()
  list(JOIN F_OPTIONS " " _opts)
  list(JOIN F_SEEDS " " _seeds)
  string(APPEND _run " && exec $<TARGET_FILE:${name}> -print_final_stats=1 ${_opts}")
  add_test(NAME ${name} COMMAND sh -c "${_run} -max_total_time=10 ${_corpus} ${_seeds}")
  add_test(NAME ${name}_long COMMAND sh -c "${_run} -max_total_time=\${FUZZ_SECONDS:-600} ${_corpus} ${_seeds}")
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
  set_tests_properties(${name}_long PROPERTIES LABELS fuzz-long TIMEOUT 0)
  if(F_FIXTURE)
    set_tests_properties(${name} ${name}_long PROPERTIES FIXTURES_REQUIRED ${F_FIXTURE})
  endif()
endfunction()
