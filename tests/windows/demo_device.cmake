# kov.exe plays the demo song to Wine's wave output device, whose ALSA device
# writes what it receives to a file; the file must begin with the PCM that -r
# writes for the same song.
#   cmake -DWINE=... -DKOV_EXE=... -DSONG=... -DWORK=... -DALSA_CONFIG=... -P demo_device.cmake
file(MAKE_DIRECTORY "${WORK}")
set(captured "${WORK}/device.raw")
set(wav "${WORK}/demo.wav")
file(REMOVE "${captured}" "${wav}")
file(WRITE "${ALSA_CONFIG}"
  "</usr/share/alsa/alsa.conf>\n"
  "pcm.!default { type file slave.pcm \"null\" file \"${captured}\" format \"raw\" }\n")
# Wine's drive Z: is the Linux root; to kov.exe a word that starts with /
# would be an option.
# Output goes to files, not pipes: the Wine server that wine may start keeps a
# pipe open long after kov.exe has ended.
execute_process(COMMAND "${WINE}" "${KOV_EXE}" "-rZ:${wav}" "Z:${SONG}" RESULT_VARIABLE result
                OUTPUT_FILE "${WORK}/wav.out" ERROR_FILE "${WORK}/wav.err")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kov.exe -r failed with ${result}")
endif()
set(ENV{ALSA_CONFIG_PATH} "${ALSA_CONFIG}")
# -x: no player screen; -l: the song plays once, to its end, on the device.
execute_process(COMMAND "${WINE}" "${KOV_EXE}" -x -l "Z:${SONG}" RESULT_VARIABLE result
                OUTPUT_FILE "${WORK}/play.out" ERROR_FILE "${WORK}/play.err" TIMEOUT 240)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kov.exe on the wave device failed with ${result}")
endif()
# Wine fills a period it did not get in time with silence, at the start on
# a busy machine too: silent frames before the first sound are the driver's,
# and are left out of both before the first 64 KiB (about 0.4 s) are compared.
set(length 65536)
file(READ "${captured}" device_bytes LIMIT 4194304 HEX)
file(READ "${wav}" wav_bytes OFFSET 44 LIMIT 4194304 HEX)
foreach(stream device_bytes wav_bytes)
  set(skipped 0)
  string(REGEX MATCH "^(00000000)+" silence "${${stream}}")
  if(silence)
    string(LENGTH "${silence}" skipped)
  endif()
  string(SUBSTRING "${${stream}}" ${skipped} 131072 ${stream})
endforeach()
string(LENGTH "${device_bytes}" device_length)
if(NOT device_length EQUAL 131072)
  message(FATAL_ERROR "The device received only ${device_length} hex digits of sound")
endif()
if(NOT device_bytes STREQUAL wav_bytes)
  message(FATAL_ERROR "The device's first ${length} bytes of sound differ from the WAV file's PCM")
endif()
message(STATUS "The device's first ${length} bytes of sound are the WAV file's PCM")
