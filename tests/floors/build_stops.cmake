# Configures and builds a small project whose one library has an upward include (the fixture's
# platform/Dotted.cpp, which compiles on its own), guarded as src/ is guarded. The build must
# fail in the floor check, naming the include, before that file is compiled.
#
#   cmake -DCHECK=<CheckFloors.cmake> -DFIXTURE=<tree> -DWORK=<folder> -DGENERATOR=<name>
#         -P build_stops.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(floors_module "${CHECK}" DIRECTORY)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/project")
file(WRITE "${WORK}/project/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(FloorGuard LANGUAGES CXX)
include(\"${floors_module}/Floors.cmake\")
add_library(upward STATIC \"${FIXTURE}/platform/Dotted.cpp\")
kelvora_guard_floors(SOURCE_DIR \"${FIXTURE}\" INCLUDE_DIRS \"${FIXTURE}\" TARGETS upward)
")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/build" -G "${GENERATOR}"
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the guarded project did not configure:\n${out}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build "${WORK}/build" -j 2
    RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB_RECURSE objects "${WORK}/build/*.o" "${WORK}/build/*.obj")
if(built EQUAL 0)
    message(FATAL_ERROR "the build with an upward include completed:\n${out}")
endif()
if(NOT out MATCHES "platform/Dotted\\.cpp: includes \"\\.\\./shell/Frame\\.h\"")
    message(FATAL_ERROR "the build failed, but not in the floor check:\n${out}")
endif()
if(objects)
    message(FATAL_ERROR "files were compiled before the floor check stopped the build: ${objects}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the build stopped in the floor check, before compiling")
