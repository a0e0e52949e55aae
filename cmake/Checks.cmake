# Checks of the source tree and of the built library, run by CTest with the tests.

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

# The shared library exports exactly the functions of the exported interface.
add_test(NAME exports_check
         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:Orx32P> -DNM=${CMAKE_NM}
                 -DCC=${CMAKE_C_COMPILER} -DSRC=${CMAKE_SOURCE_DIR}/src
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake)

# ... and the check notices a stray export and a missing one, on a library that exports one
# function the interface does not declare and none that it does.
file(WRITE ${CMAKE_BINARY_DIR}/exports_fixture/stray_export.c
     "__attribute__((visibility(\"default\"))) int OrxStrayExport(void) { return 0; }\n")
add_library(orx_exports_fixture SHARED ${CMAKE_BINARY_DIR}/exports_fixture/stray_export.c)
add_test(NAME exports_check_finds_stray_and_missing
         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:orx_exports_fixture> -DNM=${CMAKE_NM}
                 -DCC=${CMAKE_C_COMPILER} -DSRC=${CMAKE_SOURCE_DIR}/src
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake)
set_tests_properties(exports_check_finds_stray_and_missing PROPERTIES PASS_REGULAR_EXPRESSION
  "not declared in the exported interface:[\n ]+OrxStrayExport[\n ]+Declared in the exported interface but not exported:[\n ]+ORXActivateDeviceCache")
