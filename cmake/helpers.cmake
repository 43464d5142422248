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
endfunction()

# hu_install_to_device(TARGET DEVICE_PATH): after each build, copies the target's file into the
# device root at its device path (given with forward slashes, e.g. ResidentFlash/HTTP.exe).
function(hu_install_to_device target devicePath)
  get_filename_component(dir "${HU_DEVICE_ROOT}/${devicePath}" DIRECTORY)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${HU_DEVICE_ROOT}/${devicePath}"
    VERBATIM)
endfunction()
