# Checks of the source tree and the built library, run by CTest with the tests.

# Includes run only down the layers (cmake/check_layers.cmake holds the order).
add_test(NAME layering_check
         COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src
                 -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
