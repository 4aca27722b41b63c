# plantmon_library(<name> SOURCES ... DEPS ...)
# One static library per folder. Include roots: the repository (system code: "app/Main.h") and
# platform/ (platform code: "rtl/SysUtils.h").
function(plantmon_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PCH" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(A_PCH)
    target_precompile_headers(${name} PRIVATE ${A_PCH})
  endif()
  if(PLANTMON_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# plantmon_test(<name> SOURCES ... DEPS ... [LABELS ...])
# One test binary per area; each gtest case becomes its own CTest test so ctest -j spreads them.
function(plantmon_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/tests)
  # gtest_main supplies main() only to binaries that do not define their own (GUI tests do).
  target_link_libraries(${name} PRIVATE ${A_DEPS} plantmon_testlib GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The test files are glue around the system's code, which keeps every check of the undefined-behaviour
  # sanitizer. In the test files the three checks that cost a third of each file's build are left out:
  # a null pointer there still stops the test through the address sanitizer, and their casts and
  # alignments are the framework's. On a two-core machine this is a quarter hour of the run.
  if(PLANTMON_SANITIZE MATCHES "undefined")
    target_compile_options(${name} PRIVATE -fno-sanitize=vptr,alignment,null)
  endif()
  # For the same reason the test files are not optimised: the framework's macros make large
  # functions whose optimisation is a third of each file's build under the sanitizers, and what the
  # tests time runs in the system's code, which keeps its level.
  if(PLANTMON_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
  # The labels are given by a file of their own, read after the discovered tests: the discovery
  # writes a property's list as separate words, so a test would keep only its first label (and a
  # binary labelled "gui threads" would never run under ThreadSanitizer).
  if(A_LABELS)
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_file}"
      "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${A_LABELS}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  endif()
  # Binaries labelled "threads" are run a second time under ThreadSanitizer by scripts/test.
  if("threads" IN_LIST A_LABELS)
    if(NOT TARGET threads_tests)
      add_custom_target(threads_tests)
    endif()
    add_dependencies(threads_tests ${name})
  endif()
endfunction()

# plantmon_warnings_as_errors(<dir>)
# Makes every library and executable defined in <dir> and its subdirectories treat warnings as errors.
# Called once after all directories are added, so a target added later in any CMakeLists.txt
# is covered without naming it; directories outside the source tree (third-party code fetched into the
# build tree) are left alone.
function(plantmon_warnings_as_errors dir)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE inside)
  if(NOT inside)
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      set_property(TARGET ${t} PROPERTY COMPILE_WARNING_AS_ERROR ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    plantmon_warnings_as_errors("${sub}")
  endforeach()
endfunction()
