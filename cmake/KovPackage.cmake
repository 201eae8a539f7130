# What `cmake --install` puts where (the program's own rule is beside it in
# src/app), and the Debian package that CPack makes of the same files. Tests,
# benchmarks and tools are never installed.
install(FILES doc/kov.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES examples/KOV.INI README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The archive rules, in the system configuration directory of the prefix
# given at install time (/etc/kov for /usr, else PREFIX/etc/kov): the same
# rule as KOV_SYSTEM_CONFIG_DIRECTORY, where the program looks.
if(NOT WIN32)
  install(CODE "set(kov_system_ini \"${PROJECT_SOURCE_DIR}/etc/KOV.INI\")")
  install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
      set(kov_etc "/etc/kov")
    else()
      set(kov_etc "${CMAKE_INSTALL_PREFIX}/etc/kov")
    endif()
    file(INSTALL "${kov_system_ini}" DESTINATION "${kov_etc}")
  ]])
endif()
# The demo song, as kov-make-demo wrote it into examples/.
install(FILES examples/demo.mod DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kov)
set(CPACK_PACKAGE_VENDOR "The KOV developers")
set(CPACK_PACKAGE_CONTACT "The KOV developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console player for tracker music modules")
# One paragraph; its lines stay short, as Debian's tools show them as written.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "KOV plays MOD (31- and 15-sample), S3M, STM, 669, MTM, FAR and AMF modules"
  "in a terminal. It mixes up to 32 channels, adds optional reverbs, echoes"
  "and filters, and plays through ALSA or writes a WAV file, while a"
  "full-screen display follows the tracks, instruments and position being"
  "heard and single keys control the playback.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The administrator's changes to /etc/kov/KOV.INI survive an upgrade.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/kov/KOV.INI\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
include(CPack)
