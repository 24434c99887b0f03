# kelvora_guard_floors(SOURCE_DIR <folder> INCLUDE_DIRS <folders> TARGETS <targets>)
#
# Adds the target kelvora_floor_check, which runs CheckFloors.cmake over every header and
# source below SOURCE_DIR whenever one of them changes, and makes each of TARGETS wait for it:
# no file of those targets is compiled before the check has passed, so a build with an
# upward include stops there.
set(KELVORA_CHECK_FLOORS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckFloors.cmake)

function(kelvora_guard_floors)
    cmake_parse_arguments(ARG "" "SOURCE_DIR" "INCLUDE_DIRS;TARGETS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*.h ${ARG_SOURCE_DIR}/*.cpp)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/floors.stamp)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${ARG_SOURCE_DIR}
            "-DINCLUDE_DIRS=${ARG_INCLUDE_DIRS}" -DSTAMP=${stamp}
            -P ${KELVORA_CHECK_FLOORS_SCRIPT}
        DEPENDS ${sources} ${KELVORA_CHECK_FLOORS_SCRIPT}
        COMMENT "Checking that every include stays on its floor or below"
        VERBATIM)
    add_custom_target(kelvora_floor_check DEPENDS ${stamp})
    foreach(target IN LISTS ARG_TARGETS)
        add_dependencies(${target} kelvora_floor_check)
    endforeach()
endfunction()
