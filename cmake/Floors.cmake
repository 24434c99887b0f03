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

# kelvora_keep_out(TARGETS <targets> FORBIDDEN <libraries>)
#
# Fails the configuration when any of TARGETS links, directly or through the libraries it
# links, one of FORBIDDEN (e.g. Qt6::Widgets for a store). The link line is the wall that keeps
# widgets out of a store; this keeps anyone from moving it without noticing.
function(kelvora_keep_out)
    cmake_parse_arguments(ARG "" "" "TARGETS;FORBIDDEN" ${ARGN})
    foreach(target IN LISTS ARG_TARGETS)
        set(queue ${target})
        set(seen "")
        while(queue)
            list(POP_FRONT queue current)
            if(current IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${current})
            if(current IN_LIST ARG_FORBIDDEN)
                message(FATAL_ERROR "${target} links ${current}, which it must not "
                    "(kept out of it: ${ARG_FORBIDDEN}).")
            endif()
            if(NOT TARGET ${current})
                continue()
            endif()
            get_target_property(aliased ${current} ALIASED_TARGET)
            if(aliased)
                list(APPEND queue ${aliased})
                continue()
            endif()
            set(links "")
            get_target_property(type ${current} TYPE)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(direct ${current} LINK_LIBRARIES)
                if(direct)
                    list(APPEND links ${direct})
                endif()
            endif()
            get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
            if(interface)
                list(APPEND links ${interface})
            endif()
            foreach(link IN LISTS links)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
                if(NOT link MATCHES "^\\$<")
                    list(APPEND queue ${link})
                endif()
            endforeach()
        endwhile()
    endforeach()
endfunction()
