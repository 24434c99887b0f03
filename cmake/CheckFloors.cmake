# Checks that every source under SOURCE_DIR includes only headers of its own floor or of lower
# floors, never one of a sibling folder on the same floor, and that no two units (a header and
# its source, "Store.h" with "Store.cpp") include each other. Run as
#
#   cmake -DSOURCE_DIR=<folder with the floor folders> [-DINCLUDE_DIRS=<folders>]
#         [-DSTAMP=<file>] -P CheckFloors.cmake
#
# It lists every wrong include and fails; otherwise it touches STAMP (if given). The build
# runs it before it compiles any file of SOURCE_DIR, so an upward include stops the build, and
# ctest runs it too.
#
# An include is judged by the file it really reaches, as the compiler finds it: "…" beside the
# including file first, then, as <…> does, in INCLUDE_DIRS (SOURCE_DIR unless told otherwise),
# with ".." resolved. A bare name found nowhere there is taken by the first file of that name
# below SOURCE_DIR, since an include folder of the build may still reach it. Includes that
# reach no file of SOURCE_DIR (Qt, the standard library) are not looked at.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckFloors: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT INCLUDE_DIRS)
    set(INCLUDE_DIRS "${SOURCE_DIR}")
endif()

# The floors, from the bottom: 1 platform, 2 controls, 3 assessment, 4 the siblings aids,
# profiles, about and journal, 5 shell.
set(FLOOR_platform 1)
set(FLOOR_controls 2)
set(FLOOR_assessment 3)
set(FLOOR_aids 4)
set(FLOOR_profiles 4)
set(FLOOR_about 4)
set(FLOOR_journal 4)
set(FLOOR_shell 5)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")

# The file of SOURCE_DIR (relative to it) that `header`, included from `source` in the given
# form, reaches; empty when it reaches none.
function(reached_file source header quoted out)
    get_filename_component(source_dir "${SOURCE_DIR}/${source}" DIRECTORY)
    set(candidates "")
    if(quoted)
        list(APPEND candidates "${source_dir}")
    endif()
    list(APPEND candidates ${INCLUDE_DIRS})
    set(found "")
    foreach(dir IN LISTS candidates)
        get_filename_component(path "${dir}/${header}" ABSOLUTE)
        if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            set(found "${path}")
            break()
        endif()
    endforeach()
    if(found STREQUAL "" AND NOT header MATCHES "(^|/)\\.\\.(/|$)")
        file(GLOB_RECURSE named "${SOURCE_DIR}/*/${header}")
        if(named)
            list(SORT named)
            list(GET named 0 found)
        endif()
    endif()
    set(relative "")
    if(NOT found STREQUAL "")
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${found}")
        if(relative MATCHES "^\\.\\./")
            set(relative "")
        endif()
    endif()
    set(${out} "${relative}" PARENT_SCOPE)
endfunction()

set(problems "")
set(edges "")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    set(floor "")
    if(DEFINED FLOOR_${folder} AND NOT folder STREQUAL source)
        set(floor ${FLOOR_${folder}})
    endif()
    string(REGEX REPLACE "\\.[^./]*$" "" unit "${source}")

    file(STRINGS "${SOURCE_DIR}/${source}" includes
        REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(header "${CMAKE_MATCH_1}")
            set(quoted TRUE)
            set(spelled "\"${header}\"")
        elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
            set(header "${CMAKE_MATCH_1}")
            set(quoted FALSE)
            set(spelled "<${header}>")
        else()
            continue()
        endif()
        reached_file("${source}" "${header}" ${quoted} target_file)
        if(target_file STREQUAL "")
            continue()
        endif()
        # The platform's rooms: a file in platform/<room>/ includes only its own room and the
        # platform's base (the files of platform/ itself); the base includes no room.
        if(source MATCHES "^platform/" AND target_file MATCHES "^platform/")
            set(room "")
            set(target_room "")
            if(source MATCHES "^platform/([^/]+)/")
                set(room "${CMAKE_MATCH_1}")
            endif()
            if(target_file MATCHES "^platform/([^/]+)/")
                set(target_room "${CMAKE_MATCH_1}")
            endif()
            if(NOT target_room STREQUAL "" AND NOT target_room STREQUAL room)
                if(room STREQUAL "")
                    list(APPEND problems
                        "${source}: the platform's base includes ${spelled} (${target_file}) of the room ${target_room}")
                else()
                    list(APPEND problems
                        "${source}: includes ${spelled} (${target_file}) of another room, ${target_room}")
                endif()
            endif()
        endif()
        # A subsystem's store room (profiles/store, journal/store) stands beneath the subsystem's
        # windows: it includes nothing of its subsystem outside the room.
        if(source MATCHES "^([^/]+)/store/" AND NOT folder STREQUAL "platform")
            if(target_file MATCHES "^${folder}/" AND NOT target_file MATCHES "^${folder}/store/")
                list(APPEND problems
                    "${source}: the store includes ${spelled} (${target_file}) from outside its room")
            endif()
        endif()
        string(REGEX REPLACE "\\.[^./]*$" "" target_unit "${target_file}")
        if(NOT target_unit STREQUAL unit)
            list(APPEND edges "${unit}>${target_unit}")
        endif()
        if(floor STREQUAL "")
            continue() # not on a floor (main.cpp stands on top of them all)
        endif()
        string(REGEX MATCH "^[^/]+" target "${target_file}")
        if(NOT DEFINED FLOOR_${target} OR target STREQUAL folder OR target STREQUAL target_file)
            continue()
        endif()
        set(target_floor ${FLOOR_${target}})
        if(target_floor GREATER floor)
            list(APPEND problems
                "${source}: includes ${spelled} (${target_file}) of the higher floor ${target}")
        elseif(target_floor EQUAL floor)
            list(APPEND problems
                "${source}: includes ${spelled} (${target_file}) of its sibling ${target}")
        endif()
    endforeach()
endforeach()

# Two units that include each other.
list(REMOVE_DUPLICATES edges)
foreach(edge IN LISTS edges)
    string(REPLACE ">" ";" ends "${edge}")
    list(GET ends 0 from)
    list(GET ends 1 to)
    if(from STRLESS to AND "${to}>${from}" IN_LIST edges)
        list(APPEND problems "${from} and ${to} include each other")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A file includes only its own floor or lower ones "
        "(platform < controls < assessment < aids, profiles, about, journal < shell), a file in a "
        "room of the platform only its room and the platform's base, a store nothing of its "
        "subsystem outside the store, "
        "and no two files include each other:\n  ${text}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
