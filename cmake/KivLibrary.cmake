# One static library per source folder, and one test binary per test folder.

# kiv_library(<target> [DEPS <libs>...] [PRIVATE_DEPS <libs>...] [EXCLUDE <file names>...]
#             [SOURCES <globs>...] [NO_UNITY] [SEPARATE <file names>...])
# Takes every .cpp of the current folder, or those matching SOURCES (for a folder whose units sit on
# two layers, e.g. the grid pickers above the base grid); a folder with none yet gives an interface
# library. The sources are compiled in batches as the tests are (see kiv_unity_sources), so the files
# of one library must not define the same names at file scope; NO_UNITY compiles them one by one, and
# SEPARATE names the files compiled on their own (one whose headers clash with its neighbours').
function(kiv_library target)
  cmake_parse_arguments(ARG "NO_UNITY" "" "DEPS;PRIVATE_DEPS;EXCLUDE;SOURCES;SEPARATE" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(name ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endforeach()
  if(sources AND KIV_UNITY AND NOT ARG_NO_UNITY)
    set(separate)
    foreach(name ${ARG_SEPARATE})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name})
      list(APPEND separate ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    endforeach()
    if(sources)
      kiv_unity_sources(sources ${target} ${sources})
    endif()
    list(APPEND sources ${separate})
    # In a batch the sources are included, so GCC takes a type in an anonymous namespace for one
    # declared in a header and warns about the classes that use it.
    set(batched TRUE)
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(batched)
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    # The libraries' tests alone build a library only when one of them links it (the program builds the rest).
    if(KIV_TESTS STREQUAL "libraries")
      set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL TRUE)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kiv_unity_sources(<out var> <target> <sources>...)
# Batches of sixteen sources, each compiled as one file that includes them by their path in the tree
# (found through the tree's include directory). The paths stay relative, so ccache, which hashes
# paths relative to the clone, still serves a fresh clone in another folder; CMake's own unity build
# writes absolute paths and would not be.
function(kiv_unity_sources out target)
  list(SORT ARGN)
  set(result)
  set(batch)
  set(index 0)
  list(LENGTH ARGN count)
  set(n 0)
  foreach(source ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND batch "#include \"${relative}\"\n")
    math(EXPR n "${n} + 1")
    math(EXPR rest "${n} % 16")
    if(rest EQUAL 0 OR n EQUAL count)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${batch}" @ONLY)
      list(APPEND result ${file})
      set(batch)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# kiv_tests_here(<out var> [LABELS <labels>...]): whether this build directory holds the current test
# folder's tests with these labels (see KIV_TESTS): a test of platform/, gridlib/ or reportlib/ without
# the db label, or a fuzz corpus, is one of the libraries'.
function(kiv_tests_here out)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(kind others)
  if(folder MATCHES "^tests/(platform|gridlib|reportlib|fuzz)(/|$)" AND NOT "db" IN_LIST ARG_LABELS)
    set(kind libraries)
  endif()
  if(KIV_TESTS STREQUAL "all" OR KIV_TESTS STREQUAL kind)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# A fixture named *DesktopTest needs an X desktop with a window manager: it runs only under the
# desktop wrapper its folder registers (tools/desktop, KIV_DESKTOP_TESTS=1, its own ctest entry
# desktop_*), and is left out of the binary's plain entries, where it could only skip.
set(KIV_NOT_DESKTOP "-*DesktopTest.*")

# kiv_test(<target> DEPS <libs>... [LABELS <labels>...] [NO_UNITY] [SHARDS <n>])
# Builds every *Test.cpp of the current folder into one GoogleTest binary registered with ctest.
# SHARDS sets the number of sanitized shards where a few long cases (a parameterised test counts once
# in the files) would otherwise share one.
# The files are compiled in batches of sixteen (a unity build): most of a test file's compile time is
# parsing the same headers, so batching cuts the cold build's test half by about half. The files of
# one folder therefore must not define the same names at file scope, anonymous namespaces included;
# NO_UNITY compiles a folder's files one by one where they still do.
function(kiv_test target)
  cmake_parse_arguments(ARG "NO_UNITY" "SHARDS" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  kiv_tests_here(here LABELS ${ARG_LABELS})
  if(NOT sources OR NOT here)
    return()
  endif()
  set(files ${sources})
  if(KIV_UNITY AND NOT ARG_NO_UNITY)
    kiv_unity_sources(sources ${target} ${sources})
  endif()
  add_executable(${target} ${sources})
  # In a batch the test files are included, so GCC takes a fixture in an anonymous namespace for one
  # declared in a header and warns about the test classes derived from it.
  if(KIV_UNITY AND NOT ARG_NO_UNITY)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # The tests' own code runs for moments; the optimiser spent a third of its compile time (more under
  # the sanitizers, which check every access at any level). The libraries under test keep their level.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  # A binary that links the testing library starts through its main, which initialises the libraries.
  set(main GTest::gtest_main)
  if(platform_testing IN_LIST ARG_DEPS)
    set(main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} kiv_source_dir GTest::gtest ${main} GTest::gmock)
  # An empty LABELS value would shift the property list, so it is added only when given.
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # Database tests wait for the run's one set-up of the roles and the template (tests/CMakeLists.txt).
  # They also take the longest, mostly waiting on the server: started first, they leave the processors'
  # gaps to the short library tests instead of ending the run alone.
  # That set-up step has made the template current, so a test process need not ask again.
  if("db" IN_LIST ARG_LABELS)
    list(APPEND properties FIXTURES_REQUIRED kiv_database COST 20 ENVIRONMENT_MODIFICATION
         "KIV_TEMPLATE_CURRENT=set:1")
  endif()
  if(KIV_SANITIZE)
    # A database case takes half a minute there: its shards are smaller, to end well within the timeout.
    set(per_shard 20)
    if("db" IN_LIST ARG_LABELS)
      set(per_shard 4)
    endif()
    kiv_test_shards(${target} "${files}" ${per_shard} "${ARG_SHARDS}" ${properties})
    return()
  endif()
  # A database case's process spends about 0.4 s of processor time before its case (loading, the
  # toolkit, the driver, the superuser's session): a process per case made that a third of the cases'
  # work. Shards of eight keep the pieces short enough to run side by side.
  if("db" IN_LIST ARG_LABELS)
    kiv_test_shards(${target} "${files}" 8 "" ${properties})
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 5 TEST_FILTER ${KIV_NOT_DESKTOP}
                       PROPERTIES ${properties})
endfunction()

# Under the sanitizers a process spends over a second of processor time before its first test
# (relocating and registering the instrumented globals, mapping shadow memory) and again on the leak
# check at exit: one process per case made that most of the sanitized run. A sanitized binary, and a
# plain database test's, is therefore registered as a few shards of per_shard cases each (GoogleTest's
# own sharding), each one process. A failing shard's output names its failed cases; `<binary> --gtest_filter=...` reruns one.
function(kiv_test_shards target files per_shard shards)
  set(count 0)
  foreach(file ${files})
    file(STRINGS ${file} cases REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(FILTER cases EXCLUDE REGEX "^[A-Z_]+\\([A-Za-z0-9_]*DesktopTest,")
    list(LENGTH cases n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  if(NOT shards)
    math(EXPR shards "(${count} + ${per_shard} - 1) / ${per_shard}")
  endif()
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(name ${target}/${index})
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES ${ARGN})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index}
                                                         GTEST_FILTER=${KIV_NOT_DESKTOP})
  endforeach()
endfunction()

# Adds every subfolder below <dir> that has a CMakeLists.txt.
function(kiv_add_subdirectories dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(sub ${list} DIRECTORY)
    add_subdirectory(${sub})
  endforeach()
endfunction()

# kiv_bench(<target> DEPS <libs>... [DATABASE] [DESKTOP]): every .cpp of the current folder into one
# benchmark binary. CI does not time benchmarks but runs each binary on tiny data (bench/smoke: every
# benchmark alone, then all interleaved) to prove it starts and ends; DATABASE makes that a database
# test, DESKTOP runs it on a virtual desktop.
function(kiv_bench target)
  cmake_parse_arguments(ARG "DATABASE;DESKTOP" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} kiv_source_dir benchmark::benchmark benchmark::benchmark_main)
  set(labels bench)
  set(wrapper)
  if(ARG_DATABASE)
    list(APPEND labels db)
  endif()
  if(ARG_DESKTOP)
    list(APPEND labels desktop)
    set(wrapper ${PROJECT_SOURCE_DIR}/tools/desktop)
  endif()
  kiv_tests_here(here LABELS ${labels})
  if(NOT here)
    return()
  endif()
  add_test(NAME ${target}_smoke COMMAND ${PROJECT_SOURCE_DIR}/bench/smoke $<TARGET_FILE:${target}> ${wrapper})
  set_tests_properties(${target}_smoke PROPERTIES LABELS "${labels}" TIMEOUT 300 SKIP_RETURN_CODE 77)
  if(NOT ARG_DESKTOP)
    set_property(TEST ${target}_smoke APPEND PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
  if(ARG_DATABASE)
    set_property(TEST ${target}_smoke APPEND PROPERTY FIXTURES_REQUIRED kiv_database)
    set_property(TEST ${target}_smoke APPEND PROPERTY ENVIRONMENT KIV_SMOKE_DATABASE=1)
  endif()
endfunction()
