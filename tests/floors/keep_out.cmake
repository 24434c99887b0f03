# Configures a small project whose "store" library links a library that links Qt Widgets, kept
# free of widgets as src/ keeps its stores. The configuration must fail and name the library.
#
#   cmake -DFLOORS=<Floors.cmake> -DWORK=<folder> -DGENERATOR=<name> -P keep_out.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/project")
file(WRITE "${WORK}/project/store.cpp" "int store() { return 0; }\n")
file(WRITE "${WORK}/project/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(KeepOut LANGUAGES CXX)
find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
include(\"${FLOORS}\")
add_library(look INTERFACE)
target_link_libraries(look INTERFACE Qt6::Widgets)
add_library(store STATIC store.cpp)
target_link_libraries(store PUBLIC Qt6::Core PRIVATE look)
kelvora_keep_out(TARGETS store FORBIDDEN Qt6::Widgets)
")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/build" -G "${GENERATOR}"
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(configured EQUAL 0)
    message(FATAL_ERROR "a store linking widgets configured:\n${out}")
endif()
if(NOT out MATCHES "store links Qt6::Widgets")
    message(FATAL_ERROR "the configuration failed for another reason:\n${out}")
endif()
message(STATUS "refused: a store linking Qt6::Widgets through another library")
