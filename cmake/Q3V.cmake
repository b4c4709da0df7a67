# Helpers shared by the project's targets.

# Engine sources compiled together in one unit in the test build (Q3V_LIBRARY_UNITY_BATCH of one folder's sources,
# in the order listed, see q3v_units): under the sanitizers a unit parses the standard and engine headers its files
# share once instead of once per file. The release and benchmark builds (no test suites) compile each file alone, so
# that the optimised code the player runs and the benchmarks measure stays that of one file per unit. A source with
# options of its own (COMPILE_OPTIONS, COMPILE_DEFINITIONS) or marked SKIP_UNITY_BUILD_INCLUSION, set before its
# folder's library call, is compiled alone: a file whose macros or C headers (X11, GL) would leak into the files after
# it in a unit, or whose file-local names would meet another file's. 1 compiles each file alone.
if(Q3V_BUILD_TESTS)
  set(Q3V_LIBRARY_UNITY_BATCH 4 CACHE STRING "Engine sources compiled together in one unit")
else()
  set(Q3V_LIBRARY_UNITY_BATCH 1 CACHE STRING "Engine sources compiled together in one unit")
endif()

# q3v_library_sources(TARGET NAME SOURCES...): SOURCES added to the library TARGET, gathered into units named after
# NAME (q3v_units). Two files of one folder that share a unit share their file-local names (anonymous namespaces,
# static functions, using-directives): such a helper gets a name of its file's own.
function(q3v_library_sources target name)
  set(sources "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(alone OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      get_source_file_property(here "${path}" ${property})
      if(value OR here)
        set(alone ON)
      endif()
    endforeach()
    if(alone)
      target_sources(${target} PRIVATE "${path}")
    else()
      list(APPEND sources "${path}")
    endif()
  endforeach()
  q3v_units(${name} units "${PROJECT_SOURCE_DIR}/src" ${Q3V_LIBRARY_UNITY_BATCH} "engine files" ${sources})
  target_sources(${target} PRIVATE ${units})
endfunction()

# q3v_library(NAME SOURCES...): a static library of one source folder, with the project's warnings and
# src/ as its include root. It has no precompiled header: one of the engine's base headers (the standard headers,
# log, memory, array, string, hash table, maths types) saved about 1% of a unit's compile time under the
# sanitizers, less than building it once per library costs.
function(q3v_library name)
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${Q3V_WARNINGS})
  if(Q3V_LIBRARY_UNITY_BATCH GREATER 1)
    # A class of one file that holds a type of that file's anonymous namespace, once the file is included by a unit.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  q3v_library_sources(${name} ${name} ${ARGN})
endfunction()

# q3v_library_in(GROUP NAME SOURCES...): the sources of one folder compiled into the static library GROUP, which
# the folders whose code calls each other share (the first of them creates it), since static libraries that call
# each other cannot link in any order; NAME stays the folder's name for the targets that link it, as an alias.
# The group's libraries are added with target_link_libraries(GROUP ...).
function(q3v_library_in group name)
  if(NOT TARGET ${group})
    q3v_library(${group})
  endif()
  q3v_library_sources(${group} ${name} ${ARGN})
  add_library(${name} ALIAS ${group})
endfunction()

# Build options of the code that only drives the engine: the test suites, the fuzz harnesses replayed by the
# suite, and the benchmarks when the test build compiles them. It is compiled without optimisation (the engine
# libraries it exercises keep the configuration's flags): under the sanitizers, test bodies full of assertion
# macros compile about three times faster at -O0. In the sanitizer build it also leaves out the dynamic-type
# check of every member call and cast (-fno-sanitize=vptr, which the engine keeps: it is the code whose casts
# matter) and keeps only line tables in its debug information (-g1: a report still names each frame's file and
# line); together they take about a tenth off a test unit's compile.
set(Q3V_DRIVER_CODE_OPTIONS -O0)
if(Q3V_SANITIZE)
  list(APPEND Q3V_DRIVER_CODE_OPTIONS -fno-sanitize=vptr -g1)
endif()

# q3v_test_pch(): with Q3V_PCH, the precompiled header every test executable reuses (GoogleTest and the standard
# headers the suites share), built once by the object library Q3VTestPCH.
function(q3v_test_pch)
  if(TARGET Q3VTestPCH)
    return()
  endif()
  set(source "${PROJECT_BINARY_DIR}/Q3VTestPCH.cpp")
  file(WRITE "${source}" "// The precompiled header's own source; it defines nothing.\n")
  add_library(Q3VTestPCH OBJECT "${source}")
  target_include_directories(Q3VTestPCH PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(Q3VTestPCH PRIVATE ${Q3V_WARNINGS} ${Q3V_DRIVER_CODE_OPTIONS})
  target_link_libraries(Q3VTestPCH PRIVATE GTest::gtest)
  target_precompile_headers(Q3VTestPCH PRIVATE
    <gtest/gtest.h> <cstdint> <cstdio> <cstring> <functional> <memory> <string> <vector>)
endfunction()

# Test files compiled together in one unit (Q3V_TEST_UNITY_BATCH of them, in the order listed): a unit parses
# GoogleTest, the standard headers and the engine headers its files share once instead of once per file. Eight
# take about a sixth off the suites' compile against four, for a unit's memory under the sanitizers of about
# 0.8 GB (0.7 GB with four). 1 compiles each file alone.
set(Q3V_TEST_UNITY_BATCH 8 CACHE STRING "Test files compiled together in one unit")

# q3v_units(NAME OUT ROOT BATCH WHAT SOURCES... [BEFORE text] [AFTER text]): SOURCES with their .cpp files under
# ROOT gathered into units of BATCH files, in the order listed (1 leaves every file alone). A unit includes its files
# by their path under ROOT (an include directory of the target), so that its text is the same in every build folder
# and the compiler cache serves every clone. WHAT names the files in the unit's first line. BEFORE and AFTER are
# lines written around each file's include, with @FILE@ standing for the file's name without its extension.
function(q3v_units name out root batch what)
  cmake_parse_arguments(ARG "" "BEFORE;AFTER" "" ${ARGN})
  set(result "")
  set(unit "")
  set(count 0)
  set(units "")
  foreach(source IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH relative "${root}" "${path}")
    if(batch GREATER 1 AND source MATCHES "\\.cpp$" AND NOT relative MATCHES "^\\.\\." AND EXISTS "${path}")
      get_filename_component(FILE "${path}" NAME_WE)
      if(DEFINED ARG_BEFORE)
        string(CONFIGURE "${ARG_BEFORE}\n" before @ONLY)
        string(APPEND unit "${before}")
      endif()
      string(APPEND unit "#include \"${relative}\"\n")
      if(DEFINED ARG_AFTER)
        string(CONFIGURE "${ARG_AFTER}\n" after @ONLY)
        string(APPEND unit "${after}")
      endif()
      math(EXPR count "${count} + 1")
      if(count EQUAL batch)
        list(APPEND units "${unit}")
        set(unit "")
        set(count 0)
      endif()
    else()
      list(APPEND result "${source}")
    endif()
  endforeach()
  if(NOT unit STREQUAL "")
    list(APPEND units "${unit}")
  endif()
  set(index 0)
  foreach(unit IN LISTS units)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}Unit${index}.cpp")
    set(Q3V_UNIT_TEXT "// Generated: ${what} compiled as one unit.\n${unit}")
    file(CONFIGURE OUTPUT "${file}" CONTENT "@Q3V_UNIT_TEXT@" @ONLY)
    list(APPEND result "${file}")
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# q3v_test_units(NAME OUT SOURCES...): the sources of test NAME with its test files (.cpp files under tests/)
# gathered into units of Q3V_TEST_UNITY_BATCH files (q3v_units). Each test file keeps its code after its includes
# in a namespace named after the file (FooTest.cpp: FooTestFile), so that its helpers and using-directives stay its
# own; a helper that test headers share is defined once, in one of them.
function(q3v_test_units name out)
  q3v_units(${name} result "${PROJECT_SOURCE_DIR}/tests" ${Q3V_TEST_UNITY_BATCH} "test files" ${ARGN})
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The time limit of every CTest entry: thirty minutes, a bound on a hang only. The slowest entries (a suite of
# several sanitized player runs) take about a minute on two idle processors and five times as long on a machine
# loaded five times over; the tests' own waits end sooner (tests/Support/EventWait.h), so that a hung test names
# itself before its entry's limit ends the whole suite.
set(Q3V_TEST_TIMEOUT 1800)

# q3v_test(NAME SOURCES... LIBS libs... [COST cost]): one GoogleTest executable, registered with CTest as one test
# per test suite: "Suite.*" runs the executable with that filter, so that a suite's tests share one process
# (a test that needs a process, a display or a port of its own gets a suite of its own). The suites are
# listed after each build by cmake/Q3VTestSuites.cmake. Its test files are compiled in units
# (q3v_test_units). COST, for a program whose suites take far longer than most, is their CTest cost: CTest starts
# the costliest entries first, so that a run without the costs of an earlier one (a fresh clone) does not end on one
# long entry while the other processors idle.
function(q3v_test name)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;LIBS" ${ARGN})
  q3v_test_units(${name} sources ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${Q3V_WARNINGS} ${Q3V_DRIVER_CODE_OPTIONS})
  # A fixture in an anonymous namespace is one file's own also when a unit includes that file.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest TestMain)
  if(Q3V_PCH)
    q3v_test_pch()
    target_precompile_headers(${name} REUSE_FROM Q3VTestPCH)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  add_custom_command(
    TARGET ${name} POST_BUILD
    BYPRODUCTS "${suites_file}"
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "SUITES_FILE=${suites_file}"
            -D "SUITE_COST=${ARG_COST}" -D "SUITE_TIMEOUT=${Q3V_TEST_TIMEOUT}"
            -P "${PROJECT_SOURCE_DIR}/cmake/Q3VTestSuites.cmake"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# q3v_fuzzer(NAME SOURCES files... LIBS libs...): one libFuzzer harness (a source defining
# LLVMFuzzerTestOneInput, optionally LLVMFuzzerInitialize) with its seed corpus in fuzz/corpus/NAME/.
# With Q3V_FUZZ (clang) it becomes the fuzzer NAME. In the test build the harness joins the replay program
# FuzzReplay under renamed entry points (Q3VFuzz_NAME_TestOneInput, Q3VFuzz_NAME_Initialize), and CTest replays its
# corpus as the test Fuzz.NAME; q3v_fuzz_replay compiles the harnesses.
function(q3v_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  # A harness that runs the engine starts it through the harnesses' support library (fuzz/CMakeLists.txt).
  if("Engine" IN_LIST ARG_LIBS AND TARGET FuzzSupport)
    list(PREPEND ARG_LIBS FuzzSupport)
  endif()
  if(Q3V_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                                               ${PROJECT_SOURCE_DIR}/fuzz)
    target_compile_options(${name} PRIVATE ${Q3V_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    return()
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/]")
  # A harness of one file fuzz/NAME.cpp joins a unit (q3v_fuzz_replay); any other is compiled alone.
  if(ARG_SOURCES STREQUAL "${PROJECT_SOURCE_DIR}/fuzz/${name}.cpp" AND Q3V_FUZZ_UNITY_BATCH GREATER 1)
    set_property(GLOBAL APPEND PROPERTY Q3V_FUZZ_UNIT_HARNESSES ${name})
    set_property(GLOBAL PROPERTY Q3V_FUZZ_LIBS_${name} ${ARG_LIBS})
  else()
    add_library(Fuzz${name} OBJECT ${ARG_SOURCES})
    q3v_fuzz_objects(Fuzz${name} ${ARG_LIBS})
    target_compile_definitions(Fuzz${name} PRIVATE
      LLVMFuzzerTestOneInput=Q3VFuzz_${name}_TestOneInput LLVMFuzzerInitialize=Q3VFuzz_${name}_Initialize)
    set_property(GLOBAL APPEND PROPERTY Q3V_FUZZ_OBJECTS Fuzz${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY Q3V_FUZZERS ${name})
  set_property(GLOBAL APPEND PROPERTY Q3V_FUZZ_LIBS ${ARG_LIBS})
endfunction()

# Harnesses of the test build compiled together in one unit (Q3V_FUZZ_UNITY_BATCH of them, in the order listed):
# a unit parses the standard and engine headers they share once. Harnesses are small: a unit of sixteen takes under
# 300 MB under the sanitizers, and the harnesses compile in less than half the processor time of units of four.
# Each harness's entry points get its own names by a define around its include. Two harnesses of a unit share their
# file-local names (anonymous namespaces, static functions): where two meet, the compiler stops at the second
# definition, and the harnesses keep their code in a namespace named after each (FooHarness). 1 compiles each
# harness alone.
set(Q3V_FUZZ_UNITY_BATCH 16 CACHE STRING "Fuzz harnesses compiled together in one unit in the test build")

# q3v_fuzz_objects(TARGET LIBS...): the build options of the object library TARGET of fuzz harnesses. fuzz/ comes
# first among its include directories, where a unit finds its harnesses by their file names.
function(q3v_fuzz_objects target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/src
                                               ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${Q3V_WARNINGS} ${Q3V_DRIVER_CODE_OPTIONS})
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# q3v_fuzz_replay(): after the last q3v_fuzzer, the units of the harnesses, the replay program of every harness and
# one CTest entry per corpus.
function(q3v_fuzz_replay)
  if(Q3V_FUZZ)
    return()
  endif()
  get_property(names GLOBAL PROPERTY Q3V_FUZZERS)
  get_property(libs GLOBAL PROPERTY Q3V_FUZZ_LIBS)
  get_property(objects GLOBAL PROPERTY Q3V_FUZZ_OBJECTS)
  get_property(harnesses GLOBAL PROPERTY Q3V_FUZZ_UNIT_HARNESSES)
  set(sources ${harnesses})
  list(TRANSFORM sources PREPEND "${PROJECT_SOURCE_DIR}/fuzz/")
  list(TRANSFORM sources APPEND ".cpp")
  set(before "#define LLVMFuzzerTestOneInput Q3VFuzz_@FILE@_TestOneInput\n")
  string(APPEND before "#define LLVMFuzzerInitialize Q3VFuzz_@FILE@_Initialize")
  q3v_units(FuzzHarnesses units "${PROJECT_SOURCE_DIR}/fuzz" ${Q3V_FUZZ_UNITY_BATCH} "fuzz harnesses" ${sources}
    BEFORE "${before}" AFTER "#undef LLVMFuzzerTestOneInput\n#undef LLVMFuzzerInitialize")
  # Unit INDEX holds the harnesses INDEX * Q3V_FUZZ_UNITY_BATCH onwards, in the order listed, and builds with their
  # libraries' options.
  set(index 0)
  foreach(unit IN LISTS units)
    math(EXPR first "${index} * ${Q3V_FUZZ_UNITY_BATCH}")
    list(SUBLIST harnesses ${first} ${Q3V_FUZZ_UNITY_BATCH} members)
    set(unit_libs "")
    foreach(member IN LISTS members)
      get_property(member_libs GLOBAL PROPERTY Q3V_FUZZ_LIBS_${member})
      list(APPEND unit_libs ${member_libs})
    endforeach()
    list(REMOVE_DUPLICATES unit_libs)
    add_library(FuzzHarnesses${index} OBJECT ${unit})
    q3v_fuzz_objects(FuzzHarnesses${index} ${unit_libs})
    # A class of one harness that holds a type of that harness's anonymous namespace, once a unit includes it.
    target_compile_options(FuzzHarnesses${index} PRIVATE -Wno-subobject-linkage)
    list(APPEND objects FuzzHarnesses${index})
    math(EXPR index "${index} + 1")
  endforeach()
  set(table "${CMAKE_CURRENT_BINARY_DIR}/FuzzReplayTable.cpp")
  set(text "// Generated: the harnesses that FuzzReplay can run.\n#include \"FuzzReplay.h\"\n")
  set(rows "")
  foreach(name IN LISTS names)
    string(APPEND text "extern \"C\" int Q3VFuzz_${name}_TestOneInput(const uint8_t*, size_t);\n")
    string(APPEND text "extern \"C\" int Q3VFuzz_${name}_Initialize(int*, char***) __attribute__((weak));\n")
    string(APPEND rows "    {\"${name}\", Q3VFuzz_${name}_TestOneInput, Q3VFuzz_${name}_Initialize},\n")
  endforeach()
  list(TRANSFORM objects PREPEND "$<TARGET_OBJECTS:")
  list(TRANSFORM objects APPEND ">")
  string(APPEND text "const FuzzHarness kFuzzHarnesses[] = {\n${rows}    {nullptr, nullptr, nullptr}};\n")
  file(GENERATE OUTPUT ${table} CONTENT "${text}")
  add_executable(FuzzReplay ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplay.cpp ${table} ${objects})
  target_include_directories(FuzzReplay PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_compile_options(FuzzReplay PRIVATE ${Q3V_WARNINGS})
  if(libs)
    list(REMOVE_DUPLICATES libs)
  endif()
  target_link_libraries(FuzzReplay PRIVATE ${libs})
  foreach(name IN LISTS names)
    add_test(NAME Fuzz.${name} COMMAND FuzzReplay ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(Fuzz.${name} PROPERTIES TIMEOUT ${Q3V_TEST_TIMEOUT} ENVIRONMENT ALSOFT_DRIVERS=null)
  endforeach()
endfunction()
