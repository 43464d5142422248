# Small helpers shared by the parts' build files.

# hu_test(NAME SOURCES... LIBS ...): a GoogleTest executable registered as one CTest test.
function(hu_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT HU_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(DEFINED HU_TEST_COST_${name})
    set_tests_properties(${name} PROPERTIES COST ${HU_TEST_COST_${name}})
  endif()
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
