# kov_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable; its cases are registered with CTest one by one.
function(kov_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    KOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Parameter values stay out of the test names: some are records whose bytes
  # (pointers among them) would make the names differ from run to run.
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# kov_add_folder_tests(NAME name LIBS ... [POSIX_ONLY file ...]): one test
# executable made of every *_test.cpp of the current folder. The Windows build
# leaves out the POSIX_ONLY files (terminals, signals, tmux, /bin/sh, ALSA);
# *_win32_test.cpp files are built for Windows only.
function(kov_add_folder_tests)
  cmake_parse_arguments(T "" "NAME" "LIBS;POSIX_ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(WIN32)
    foreach(file IN LISTS T_POSIX_ONLY)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  else()
    list(FILTER sources EXCLUDE REGEX "_win32_test\\.cpp$")
  endif()
  if(sources)
    kov_add_test(NAME ${T_NAME} SOURCES ${sources} LIBS ${T_LIBS})
  endif()
endfunction()
