# Checks of the source tree and the built library, run by CTest with the tests.

# Includes run only down the layers (cmake/check_layers.cmake holds the order).
add_test(NAME layering_check
         COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)

# ... and the check notices an include that runs up: a platform header that includes a stage.
set(ORX_LAYERS_FIXTURE ${CMAKE_BINARY_DIR}/layering_fixture)
file(WRITE ${ORX_LAYERS_FIXTURE}/platform/upward.h "#include \"stages/stage.h\"\n")
file(WRITE ${ORX_LAYERS_FIXTURE}/stages/stage.h "#include \"frame/library_api.h\"\n")
add_test(NAME layering_check_finds_upward_include
         COMMAND ${CMAKE_COMMAND} -DSRC=${ORX_LAYERS_FIXTURE}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
set_tests_properties(layering_check_finds_upward_include PROPERTIES
  PASS_REGULAR_EXPRESSION "platform/upward\\.h \\(platform, 0\\) includes \"stages/stage\\.h\"")
