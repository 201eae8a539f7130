# kov_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable; its cases are registered with CTest one by one.
function(kov_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    KOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KOV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "KOV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
