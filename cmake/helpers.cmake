# Small helpers shared by the parts' build files.

# Real-world parser inputs (NMEA logs, PngSuite, ID3 files, ETI recordings) that the tests read; kept
# beside the project, not in it (see its README).
# A git worktree elsewhere looks beside its main checkout.
set(_hu_testdata "${CMAKE_SOURCE_DIR}/../shared/testdata")
if(NOT EXISTS "${_hu_testdata}/README.md")
  execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" rev-parse --path-format=absolute --git-common-dir
                  OUTPUT_VARIABLE _hu_git_common OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _hu_git_rc)
  if(_hu_git_rc EQUAL 0 AND EXISTS "${_hu_git_common}/../../shared/testdata/README.md")
    set(_hu_testdata "${_hu_git_common}/../../shared/testdata")
  endif()
endif()
get_filename_component(_hu_testdata "${_hu_testdata}" ABSOLUTE)
set(HU_TESTDATA_DIR "${_hu_testdata}" CACHE PATH "Folder of the real-world test data (nmea, pngsuite, id3, dab)")
if(HU_TESTS AND NOT EXISTS "${HU_TESTDATA_DIR}/README.md")
  message(WARNING "The real-world test data is not at ${HU_TESTDATA_DIR}: the tests that read it will not "
                  "run (ctest names the missing file). Put the shared testdata folder there or set HU_TESTDATA_DIR.")
endif()

# Test helpers that many tests name among their sources and that read no definition of their own:
# each is compiled once, as an object library, and its object linked into every test that names it.
set(HU_SHARED_TEST_SOURCES
    platform/windowing/tests/support.cpp
    platform/devices/sound/tests/support.cpp)

# The tests share a precompiled header of GoogleTest and the standard headers most of them include:
# it is compiled once, by hu_test_pch (a stub test program), and reused by every test, which takes
# about a third off each test's compile. A header is refused by a compile whose -pthread or
# _REENTRANT differs from its own (GStreamer's flags carry -pthread, SDL's -D_REENTRANT): the tests
# built with -pthread reuse hu_test_pch_mt, those with _REENTRANT alone hu_test_pch_re.
option(HU_TEST_PCH "Compile the tests with a shared precompiled header" ON)
function(_hu_test_pch target)
  if(TARGET ${target})
    return()
  endif()
  add_executable(${target} ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(${target} PRIVATE GTest::gtest Threads::Threads)
  if(target MATCHES "_mt$")
    target_compile_options(${target} PRIVATE -pthread)
  elseif(target MATCHES "_re$")
    target_compile_definitions(${target} PRIVATE _REENTRANT)
  endif()
  target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdio> <cstdlib> <cstring> <filesystem>
      <fstream> <functional> <map> <mutex> <sstream> <string> <thread> <vector>)
endfunction()

# _hu_reentrant(TARGET OUT): whether TARGET's compile gets -pthread ("pthread") or only _REENTRANT
# ("reentrant") from its own flags or from the usage requirements of what it links, else "".
function(_hu_reentrant target out)
  set(seen "")
  set(queue ${target})
  set(found "")
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    set(flags "")
    # (a pkg-config target of another folder is not seen here: its flags are in the cache)
    if(NOT TARGET ${t})
      if(t MATCHES "^PkgConfig::(.+)$")
        set(flags "$CACHE{${CMAKE_MATCH_1}_CFLAGS_OTHER}")
      endif()
      set(libs "")
    else()
      list(APPEND seen ${t})
      if(t STREQUAL target)
        set(prefix "")
      else()
        set(prefix "INTERFACE_")
      endif()
      get_target_property(libs ${t} ${prefix}LINK_LIBRARIES)
      get_target_property(opts ${t} ${prefix}COMPILE_OPTIONS)
      get_target_property(defs ${t} ${prefix}COMPILE_DEFINITIONS)
      set(flags "${opts};${defs}")
    endif()
    if(flags MATCHES "-pthread")
      set(found pthread)
      break()
    elseif(flags MATCHES "_REENTRANT")
      set(found reentrant)
    endif()
    if(libs)
      # (a library linked only, $<LINK_ONLY:...>, passes no compile flags on)
      list(FILTER libs EXCLUDE REGEX "^\\$<")
      list(APPEND queue ${libs})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# hu_test(NAME SOURCES... LIBS ...): a GoogleTest executable registered as one CTest test. Once its
# folder's build file is read, the test also depends on what it names (see _hu_test_needs).
function(hu_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT HU_TESTS)
    return()
  endif()
  set(sources "")
  set(shared "")
  foreach(src ${T_SOURCES})
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${abs}")
    if(rel IN_LIST HU_SHARED_TEST_SOURCES)
      string(MAKE_C_IDENTIFIER "hu_shared_${rel}" lib)
      if(NOT TARGET ${lib})
        add_library(${lib} OBJECT "${abs}")
        target_link_libraries(${lib} PUBLIC GTest::gtest)
      endif()
      list(APPEND shared ${lib})
    else()
      list(APPEND sources "${src}")
    endif()
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${shared} ${T_LIBS} GTest::gtest Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  # Only a guard against a hang: the whole-device tests take minutes on a small, busy machine.
  set_tests_properties(${name} PROPERTIES TIMEOUT 1800)
  if(DEFINED HU_TEST_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${HU_TEST_COST_${name}})
  endif()
  set_property(GLOBAL APPEND PROPERTY HU_TEST_TARGETS ${name})
  # (the name is written into the deferred call: its arguments are read only when it runs)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _hu_test_needs [[${name}]])")
endfunction()

# What a test names in its compile definitions, it needs built (or present) before it runs, whatever
# target is built alone:
# - a target's file ($<TARGET_FILE:x>, _DIR, _NAME): that target;
# - `devicectl` (it fills device roots from the build's image and boots them): the whole image,
#   `device_image`, so that a device it boots has every program the image has in a full build;
# - the image folder (skins copied from it): the skin;
# - the real-world test data: the folder, checked by ctest before the test runs (REQUIRED_FILES)
#   when one of the test's sources uses the definition.
function(_hu_test_needs name)
  if(HU_TEST_PCH)
    _hu_reentrant(${name} mt)
    set(pch hu_test_pch)
    if(mt STREQUAL "pthread")
      set(pch hu_test_pch_mt)
    elseif(mt STREQUAL "reentrant")
      set(pch hu_test_pch_re)
    endif()
    _hu_test_pch(${pch})
    target_precompile_headers(${name} REUSE_FROM ${pch})
  endif()
  get_target_property(defs ${name} COMPILE_DEFINITIONS)
  if(NOT defs)
    set(defs "")
  endif()
  get_target_property(deps ${name} MANUALLY_ADDED_DEPENDENCIES)
  if(NOT deps)
    set(deps "")
  endif()
  string(REGEX MATCHALL "\\$<TARGET_FILE(_DIR|_NAME)?:[A-Za-z0-9_.+-]+>" refs "${defs}")
  set(needs "")
  foreach(ref ${refs})
    string(REGEX REPLACE "^\\$<TARGET_FILE(_DIR|_NAME)?:([^>]+)>$" "\\2" target "${ref}")
    list(APPEND needs ${target})
  endforeach()
  if("devicectl" IN_LIST needs OR "devicectl" IN_LIST deps)
    list(APPEND needs device_image)
  endif()
  string(FIND "${defs}" "${HU_IMAGE_DIR}" inImage)
  if(inImage GREATER -1)
    list(APPEND needs device_skin)
  endif()
  list(REMOVE_DUPLICATES needs)
  list(REMOVE_ITEM needs ${name})
  if(needs)
    add_dependencies(${name} ${needs})
  endif()
  # The test data: each definition whose value lies in the folder, when a source of the test uses it.
  get_target_property(sources ${name} SOURCES)
  set(required "")
  foreach(def ${defs})
    set(macro "")
    if(def MATCHES "^([A-Za-z0-9_]+)=(.*)$")
      set(macro "${CMAKE_MATCH_1}")
      string(REPLACE "\"" "" value "${CMAKE_MATCH_2}")
      string(FIND "${value}/" "${HU_TESTDATA_DIR}/" at)
      if(NOT at EQUAL 0)
        set(macro "")
      endif()
    endif()
    if(macro)
      foreach(src ${sources})
        if(NOT IS_ABSOLUTE "${src}")
          set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
        endif()
        if(EXISTS "${src}")
          file(STRINGS "${src}" uses REGEX "${macro}" LIMIT_COUNT 1)
          if(uses)
            list(APPEND required "${HU_TESTDATA_DIR}/README.md")
            break()
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
  if(required)
    list(REMOVE_DUPLICATES required)
    set_tests_properties(${name} PROPERTIES REQUIRED_FILES "${required}")
  endif()
endfunction()

# The whole image of the device as a target (`device_image`): every target a build without tests
# makes, i.e. all but the tests, the benchmarks and the fuzz targets (and what those alone use).
# Called once at the end of the top-level build file.
function(_hu_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _hu_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(hu_add_device_image)
  if(NOT HU_TESTS)
    return()
  endif()
  get_property(tests GLOBAL PROPERTY HU_TEST_TARGETS)
  _hu_targets_under(${CMAKE_SOURCE_DIR} all)
  set(parts "")
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
    if(t IN_LIST tests OR t MATCHES "^hu_(shared_|test_pch)" OR type STREQUAL "INTERFACE_LIBRARY" OR excluded
       OR rel MATCHES "^(bench|fuzz)(/|$)" OR rel MATCHES "(^|/)tests(/|$)")
      continue()
    endif()
    list(APPEND parts ${t})
  endforeach()
  add_custom_target(device_image)
  add_dependencies(device_image ${parts})
endfunction()

# hu_install_to_device(TARGET DEVICE_PATH): after each build, puts the target's file into the build's
# image (HU_IMAGE_DIR) at its device path (given with forward slashes, e.g. ResidentFlash/HTTP.exe).
# The file is replaced whole (copied beside, then renamed), so device roots that link the earlier
# file keep it until `devicectl init` links the new one, and a running program is never overwritten.
function(hu_install_to_device target devicePath)
  set(dest "${HU_IMAGE_DIR}/${devicePath}")
  get_filename_component(dir "${dest}" DIRECTORY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${dest}.new"
    COMMAND ${CMAKE_COMMAND} -E rename "${dest}.new" "${dest}"
    VERBATIM)
endfunction()
