# Cross-building the Windows program on Linux with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix): the POSIX thread model gives std::thread and
# std::mutex. Everything is linked statically, so kov.exe needs no DLL beyond
# the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${KOV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${KOV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KOV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine; KOV_WINE names the wine program. CTest starts
# them through wine-test, which starts a program again when Wine itself
# failed to start it. A Wine found missing is looked for again at every
# configure: a tree first made without Wine (`make windows`) gets it once it
# is installed, before its tests are discovered.
if(NOT KOV_WINE)
  unset(KOV_WINE CACHE)
  find_program(KOV_WINE NAMES wine64 wine)
endif()
if(KOV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test ${KOV_WINE})
endif()
