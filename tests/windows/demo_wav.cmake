# The Windows program must render exactly what the Linux program renders: the
# demo song written with -r by both, compared byte for byte.
#   cmake -DWINE=... -DKOV_EXE=... -DKOV_LINUX=... -DSONG=... -DWORK=... -P demo_wav.cmake
if(NOT EXISTS "${KOV_LINUX}")
  message(FATAL_ERROR "The Linux program ${KOV_LINUX} is missing: `make build` makes it")
endif()
file(MAKE_DIRECTORY "${WORK}")
set(windows_wav "${WORK}/demo-windows.wav")
set(linux_wav "${WORK}/demo-linux.wav")
file(REMOVE "${windows_wav}" "${linux_wav}")
# Output goes to files, not pipes: the Wine server that wine may start keeps a
# pipe open long after kov.exe has ended. Wine's drive Z: is the Linux root;
# to kov.exe a word that starts with / would be an option.
execute_process(COMMAND "${WINE}" "${KOV_EXE}" "-rZ:${windows_wav}" "Z:${SONG}"
                RESULT_VARIABLE windows_result OUTPUT_FILE "${WORK}/windows.out" ERROR_FILE "${WORK}/windows.err")
execute_process(COMMAND "${KOV_LINUX}" "-r${linux_wav}" "${SONG}"
                RESULT_VARIABLE linux_result OUTPUT_QUIET ERROR_QUIET)
if(NOT windows_result EQUAL 0 OR NOT linux_result EQUAL 0)
  message(FATAL_ERROR "Rendering failed: Windows exit ${windows_result}, Linux exit ${linux_result}")
endif()
file(SIZE "${windows_wav}" windows_size)
file(SIZE "${linux_wav}" linux_size)
if(windows_size LESS 1000000)
  message(FATAL_ERROR "The Windows render holds only ${windows_size} bytes")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${windows_wav}" "${linux_wav}"
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "The renders differ: Windows ${windows_size} bytes, Linux ${linux_size} bytes")
endif()
message(STATUS "Both renders are the same ${windows_size} bytes")
