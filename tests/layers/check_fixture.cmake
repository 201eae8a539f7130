# Runs the layer check on the fixture tree, which holds one include of each
# kind the check must refuse and some it must let through: the check has to
# fail, name each bad include by file and line, and name nothing else.
# Called with -DCHECK=<layer_check> -DFIXTURE=<fixture directory>.
execute_process(COMMAND "${CHECK}" "${FIXTURE}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes against the layer order")
endif()
set(expected
  "engine/player.h:5: engine includes mixer/mixer.h, a layer above it"
  "config/settings.h:4: config includes module/module.h, a folder of its own layer"
  "widgets/button.h: folder widgets has no place in the layer order"
  "3 include(s) against the layer order")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the check's report: ${line}")
  endif()
endforeach()
foreach(allowed "app/app.h" "mixer/mixer.h:" "module/formats/mod.cpp" "base/text.h:")
  string(FIND "${output}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused an include the order allows: ${allowed}")
  endif()
endforeach()
