# brisel-check, the dry run of the directive rewriter, built from the module's own objects: the
# shipped one, the demo's and the tests' (each with the fixed paths of its module build); its man
# page; its tests.

# A brisel-check from the objects of a module build (an object library of brisel_objects): the
# linker takes from an archive of them only the line logic the tool calls, and the tool's own
# files are compiled as those objects were.
function(brisel_check_program target objects)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${target}_line_logic STATIC)
  target_link_libraries(${target}_line_logic PUBLIC ${objects})
  add_executable(${target} ${dir}/brisel_check.cc ${dir}/brisel_check_frame.cc
    ${dir}/config_lines.cc)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${objects},COMPILE_DEFINITIONS>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${objects},COMPILE_OPTIONS>)
  target_link_libraries(${target} PRIVATE ${target}_line_logic)
  # At run time it needs the C library and PCRE alone, as the module does.
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

brisel_check_program(brisel-check brisel_objects)
brisel_check_program(brisel_check_demo brisel_demo_objects)

# The tool's folder; its targets are made in the module's build folder, where the install finds them.
set(check_dir ${CMAKE_CURRENT_LIST_DIR})

# The man page is installed compressed, as man-db reads it.
add_custom_command(OUTPUT brisel-check.1.gz
  COMMAND gzip -9nc ${check_dir}/brisel-check.1 > brisel-check.1.gz
  DEPENDS ${check_dir}/brisel-check.1)
add_custom_target(brisel_check_man ALL DEPENDS brisel-check.1.gz)
# The module's deliverable ships the dry run: a build of the module makes both, so that its
# install finds them.
add_dependencies(brisel brisel-check brisel_check_man)

add_executable(brisel_check_unit_tests ${check_dir}/config_lines_test.cc ${check_dir}/config_lines.cc)
target_include_directories(brisel_check_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(brisel_check_unit_tests PRIVATE GTest::gtest_main)
add_test(NAME brisel_check_unit_tests COMMAND brisel_check_unit_tests)

# The end-to-end tests run a build whose sites lie under a fixture tree of its own.
set(BRISEL_CHECK_ROOT ${PROJECT_BINARY_DIR}/fixture/check)
brisel_objects(brisel_check_test_objects ${BRISEL_CHECK_ROOT} ${BRISEL_TOOL_TIMEOUT_SECONDS})
brisel_check_program(brisel_check_test_program brisel_check_test_objects)
add_executable(brisel_check_e2e_test ${check_dir}/brisel_check_test.cc)
target_compile_definitions(brisel_check_e2e_test PRIVATE
  BRISEL_CHECK="$<TARGET_FILE:brisel_check_test_program>" BRISEL_CHECK_ROOT="${BRISEL_CHECK_ROOT}")
target_include_directories(brisel_check_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(brisel_check_e2e_test PRIVATE GTest::gtest_main)
add_dependencies(brisel_check_e2e_test brisel_check_test_program)
add_test(NAME brisel_check_e2e_test COMMAND brisel_check_e2e_test)
