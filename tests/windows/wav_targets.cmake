# -r never destroys a file on Windows either: a file that is not a WAV file
# and the module being played stay as they were, and an existing WAV file is
# replaced whole by the new render.
#   cmake -DWINE=... -DKOV_EXE=... -DKOV_LINUX=... -DSONG=... -DWORK=... -P wav_targets.cmake
if(NOT EXISTS "${KOV_LINUX}")
  message(FATAL_ERROR "The Linux program ${KOV_LINUX} is missing: `make build` makes it")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SONG}" DESTINATION "${WORK}")
get_filename_component(song_name "${SONG}" NAME)
set(song "${WORK}/${song_name}")

# Runs kov.exe with a WAV target; output goes to files (a pipe would be held
# open by the Wine server). Sets result.
function(render target)
  execute_process(COMMAND "${WINE}" "${KOV_EXE}" "-x" "-rZ:${target}" "Z:${song}"
                  RESULT_VARIABLE code OUTPUT_FILE "${WORK}/out.txt" ERROR_FILE "${WORK}/err.txt")
  set(result ${code} PARENT_SCOPE)
endfunction()

function(expect_same a b what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${a}" "${b}" RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

# A file that is not a WAV file.
file(WRITE "${WORK}/notes.txt" "not a WAV file")
render("${WORK}/notes.txt")
file(READ "${WORK}/notes.txt" notes)
if(result EQUAL 0 OR NOT notes STREQUAL "not a WAV file")
  message(FATAL_ERROR "A file that is not a WAV file was overwritten (exit ${result})")
endif()

# The module itself.
file(COPY "${SONG}" DESTINATION "${WORK}/original")
render("${song}")
if(result EQUAL 0)
  message(FATAL_ERROR "Writing over the module being played was not refused")
endif()
expect_same("${song}" "${WORK}/original/${song_name}" "The module being played was changed")

# An existing WAV file is replaced by the whole render, the one the Linux
# program writes.
file(WRITE "${WORK}/old.wav" "RIFF\n\n\n\nWAVEan older render")
render("${WORK}/old.wav")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Replacing an existing WAV file failed (exit ${result})")
endif()
execute_process(COMMAND "${KOV_LINUX}" "-x" "-r${WORK}/linux.wav" "${SONG}" RESULT_VARIABLE linux_result)
if(NOT linux_result EQUAL 0)
  message(FATAL_ERROR "The Linux render failed (exit ${linux_result})")
endif()
expect_same("${WORK}/old.wav" "${WORK}/linux.wav" "The replaced WAV file is not the whole render")
file(GLOB left "${WORK}/*kov-*")
if(left)
  message(FATAL_ERROR "Temporary files were left: ${left}")
endif()
message(STATUS "Nothing was lost and the WAV file was replaced whole")
