# The Windows toolchain file finds Wine whatever configured the tree before:
# a tree first configured where no wine program was found (`make windows`
# on a machine without Wine) must get Wine as its test emulator once one is
# there (`make test-windows` configures the same tree again), or every test
# program would be started as a Linux program. Only the toolchain file is
# used, in a project of no language, so no cross compiler is needed.
#   cmake -DSOURCE=... -DWORK=... -DNINJA=... -P windows_toolchain_wine.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/probe" "${WORK}/no-wine" "${WORK}/with-wine")
file(WRITE "${WORK}/probe/CMakeLists.txt"
  "cmake_minimum_required(VERSION 3.16)\n"
  "project(probe NONE)\n"
  "file(WRITE \"\${CMAKE_BINARY_DIR}/emulator.txt\" \"\${CMAKE_CROSSCOMPILING_EMULATOR}\")\n")
file(WRITE "${WORK}/with-wine/wine" "#!/bin/sh\nexit 0\n")
file(CHMOD "${WORK}/with-wine/wine" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Programs are looked for only in PATH, so the machine's own Wine stays out.
function(configure_probe path)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${path}"
            ${CMAKE_COMMAND} -S "${WORK}/probe" -B "${WORK}/tree" -G Ninja "-DCMAKE_MAKE_PROGRAM=${NINJA}"
            "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64-x86_64.cmake"
            -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with PATH=${path} failed:\n${output}")
  endif()
  file(READ "${WORK}/tree/emulator.txt" emulator)
  set(emulator "${emulator}" PARENT_SCOPE)
endfunction()

configure_probe("${WORK}/no-wine")
if(NOT emulator STREQUAL "")
  message(FATAL_ERROR "Without Wine the emulator is \"${emulator}\"")
endif()
configure_probe("${WORK}/with-wine")
if(NOT emulator MATCHES "/cmake/wine-test;${WORK}/with-wine/wine$")
  message(FATAL_ERROR "Wine installed since the tree was made is not the emulator: \"${emulator}\"")
endif()
message(STATUS "A tree made without Wine runs its tests under ${emulator}")
