# Helpers shared by every module's CMakeLists.

# vq_add_test(NAME name SOURCES a.cpp ... LABELS l1 l2 [GUI] [LIBS extra...])
# Builds one GoogleTest executable against the core library and the emulated HID
# library and registers it with CTest. GUI tests run on the offscreen platform and
# carry the label "gui"; the others carry "core" (target vq_core_tests builds just those).
function(vq_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LABELS;LIBS" ${ARGN})
  if(T_GUI)
    set(main ${PROJECT_SOURCE_DIR}/tests/support/test_main_gui.cpp)
  else()
    set(main ${PROJECT_SOURCE_DIR}/tests/support/test_main_core.cpp)
  endif()
  add_executable(${T_NAME} ${T_SOURCES} ${main})
  target_compile_options(${T_NAME} PRIVATE ${VQ_WARNINGS})
  target_precompile_headers(${T_NAME} REUSE_FROM vq_test_pch)
  if(T_GUI)
    # The UI library first: it needs the core library, which needs the
    # emulated HID library after it on the link line.
    target_link_libraries(${T_NAME} PRIVATE vq_ui vq_quick_test)
  endif()
  target_link_libraries(${T_NAME} PRIVATE vq_test_support ${T_LIBS})
  if(T_GUI)
    set(kind gui)
  else()
    set(kind core)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS};${kind}"
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VQ_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output;ASAN_OPTIONS=detect_leaks=0")
  if(NOT T_GUI)
    add_dependencies(vq_core_tests ${T_NAME})
  endif()
endfunction()

# vq_add_bench(NAME name SOURCES ...)
function(vq_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_compile_options(${B_NAME} PRIVATE ${VQ_WARNINGS})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
endfunction()
