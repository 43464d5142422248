# The launcher program's version strings, defined once: the launcher target and anything that must
# carry the same strings (the GPS tests' stand-in launcher) call hu_launcher_version_info().
# "Comments" is the reference date below which no receiver date is trusted to set the clock.
include(${CMAKE_SOURCE_DIR}/cmake/version.cmake)

set(HU_LAUNCHER_COMMENTS "20120807")

function(hu_launcher_version_info target)
  hu_version_info(TARGET ${target}
    ProductName "Launcher"
    FileDescription "Launcher"
    ProductVersion "1.0.0.0"
    FileVersion "1.0.0.0"
    Comments "${HU_LAUNCHER_COMMENTS}")
endfunction()
