# Checks that every source under SOURCE_DIR includes only headers of its own floor or of lower
# floors, and never one of a sibling folder on the same floor. Run as
#
#   cmake -DSOURCE_DIR=<folder with the floor folders> [-DSTAMP=<file>] -P CheckFloors.cmake
#
# It lists every wrong include and fails; otherwise it touches STAMP (if given). The build
# runs it, so an upward include stops the build, and ctest runs it too.
#
# An include is taken by the folder it names ("aids/InpForm.h"); a bare name ("Fixed4.h") by
# the folder where that file is found: beside the including file, else anywhere below
# SOURCE_DIR. Includes of other headers (Qt, the standard library) are not looked at.

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckFloors: SOURCE_DIR is not set")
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

set(problems "")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT DEFINED FLOOR_${folder} OR folder STREQUAL source)
        continue() # not on a floor (main.cpp stands on top of them all)
    endif()
    set(floor ${FLOOR_${folder}})
    get_filename_component(source_dir "${source}" DIRECTORY)

    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
        set(target "")
        if(header MATCHES "/")
            string(REGEX MATCH "^[^/]+" target "${header}")
        elseif(EXISTS "${SOURCE_DIR}/${source_dir}/${header}")
            set(target "${folder}")
        else()
            file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/${header}")
            if(found)
                list(GET found 0 first)
                string(REGEX MATCH "^[^/]+" target "${first}")
            endif()
        endif()
        if(target STREQUAL "" OR NOT DEFINED FLOOR_${target} OR target STREQUAL folder)
            continue()
        endif()
        set(target_floor ${FLOOR_${target}})
        if(target_floor GREATER floor)
            list(APPEND problems "${source}: includes \"${header}\" of the higher floor ${target}")
        elseif(target_floor EQUAL floor)
            list(APPEND problems "${source}: includes \"${header}\" of its sibling ${target}")
        endif()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A file includes only its own floor or lower ones "
        "(platform < controls < assessment < aids, profiles, about, journal < shell):\n  ${text}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
