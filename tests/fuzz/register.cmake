# Builds the libFuzzer target over the profile edits with clang, in a build of its own,
# and runs it for a few seconds as the CTest entry fuzz_profile_edits (label "fuzz").
# Quietly left out when clang++ or libFuzzer is missing. Built without -Werror: a
# warning only clang gives must not stop the main build.
find_program(ORVINTA_FUZZ_CXX NAMES clang++ clang++-14)
find_program(ORVINTA_FUZZ_CC NAMES clang clang-14)
if(NOT ORVINTA_FUZZ_CXX OR NOT ORVINTA_FUZZ_CC)
    return()
endif()
set(_probe_dir ${CMAKE_BINARY_DIR}/fuzz-probe)
file(WRITE ${_probe_dir}/probe.cpp
     "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
execute_process(COMMAND ${ORVINTA_FUZZ_CXX} -fsanitize=fuzzer ${_probe_dir}/probe.cpp
                        -o ${_probe_dir}/probe
                RESULT_VARIABLE _fuzz_probe OUTPUT_QUIET ERROR_QUIET)
if(NOT _fuzz_probe EQUAL 0)
    return()
endif()

include(ExternalProject)
set(_fuzz_bin ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(orvinta_fuzz
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz
    BINARY_DIR ${_fuzz_bin}
    CMAKE_ARGS -G Ninja
               -DCMAKE_C_COMPILER=${ORVINTA_FUZZ_CC}
               -DCMAKE_CXX_COMPILER=${ORVINTA_FUZZ_CXX}
               -DCMAKE_BUILD_TYPE=Debug
               -DORVINTA_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_fuzz_bin} -j2
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD OFF)

# New inputs go to the first corpus folder, in the build; the seeds stay untouched.
file(MAKE_DIRECTORY ${_fuzz_bin}/corpus)
add_test(NAME fuzz_profile_edits
         COMMAND ${_fuzz_bin}/fuzz_profile_edits -max_total_time=4 -seed=1 -max_len=4096
                 -rss_limit_mb=1024 -print_final_stats=1
                 ${_fuzz_bin}/corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds)
set_tests_properties(fuzz_profile_edits PROPERTIES TIMEOUT 120 LABELS fuzz)
