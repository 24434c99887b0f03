# Installs the build into a fresh prefix, as `cmake --install` does for a user:
#   cmake -DBUILD_DIR=<build folder> -DPREFIX=<prefix> -P install_into.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${PREFIX} failed: ${result}")
endif()
