# Links an executable so that GNU ld's --gc-sections can drop unused
# functions of the static C++ runtime.
#
# On 32-bit MinGW the linker script keeps every .eh_frame section, and each
# unwind entry refers to its function, so nothing with an unwind entry is ever
# collected: one std::string member drags in all of them. A function's own
# entry lives in ".eh_frame$<name>" beside ".text$<name>". So the link runs
# twice: once with only the plain .eh_frame kept, which shows which
# functions are really reached; then with the entries of exactly those
# functions kept, in input order, so the runtime's terminator from crtend.o
# stays last. The final map is checked: a function kept without its unwind
# entry would end the program instead of passing an exception on.
#
# Used as the target's linker launcher:
#   cmake -DPYSETUP_LINK_DIR=<dir with default.ld> -P UnwindPrunedLink.cmake -- <link command>

cmake_minimum_required(VERSION 3.20)

set(command)
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(seen_separator)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(seen_separator TRUE)
    endif()
endforeach()
list(FIND command "-o" output_flag)
if(output_flag EQUAL -1 OR NOT PYSETUP_LINK_DIR)
    message(FATAL_ERROR "usage: cmake -DPYSETUP_LINK_DIR=<dir> -P UnwindPrunedLink.cmake -- <link command with -o>")
endif()
math(EXPR output_index "${output_flag} + 1")
list(GET command ${output_index} output)

# The maps are read by their English headings.
set(ENV{LC_ALL} C)
set(ENV{LANGUAGE} C)

file(READ "${PYSETUP_LINK_DIR}/default.ld" default_script)
set(keep_all "KEEP(*(.eh_frame*))")

function(run_link script map out)
    set(this_command ${command})
    list(REMOVE_AT this_command ${output_index})
    list(INSERT this_command ${output_index} "${out}")
    execute_process(COMMAND ${this_command} "-Wl,-T,${script}" "-Wl,-Map,${map}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "link failed: ${this_command}")
    endif()
endfunction()

# The part of a map that lists what was placed in the output.
function(placed_sections map prefix result)
    file(READ "${map}" text)
    string(FIND "${text}" "Linker script and memory map" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${map} has no memory map")
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    string(REGEX MATCHALL "\n ${prefix}[^ \t\r\n]+" found "${text}")
    list(TRANSFORM found REPLACE "^\n ${prefix}" "")
    list(REMOVE_DUPLICATES found)
    list(SORT found)
    set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(probe_script "${PYSETUP_LINK_DIR}/probe.ld")
set(keep_script "${PYSETUP_LINK_DIR}/keep.ld")
string(REPLACE "${keep_all}" "KEEP(*(.eh_frame))" probe_text "${default_script}")
file(WRITE "${probe_script}" "${probe_text}")
run_link("${probe_script}" "${PYSETUP_LINK_DIR}/probe.map" "${PYSETUP_LINK_DIR}/probe.exe")
file(REMOVE "${PYSETUP_LINK_DIR}/probe.exe")

placed_sections("${PYSETUP_LINK_DIR}/probe.map" "\\.text\\$" reached)
list(TRANSFORM reached PREPEND ".eh_frame$")
list(JOIN reached " " entries)
string(REPLACE "${keep_all}" "KEEP(*(.eh_frame ${entries}))" keep_text "${default_script}")
file(WRITE "${keep_script}" "${keep_text}")
run_link("${keep_script}" "${PYSETUP_LINK_DIR}/final.map" "${output}")

# Every function placed whose object had an unwind entry must keep it.
placed_sections("${PYSETUP_LINK_DIR}/final.map" "\\.text\\$" functions)
placed_sections("${PYSETUP_LINK_DIR}/final.map" "\\.eh_frame\\$" kept_entries)
file(READ "${PYSETUP_LINK_DIR}/final.map" map_text)
string(FIND "${map_text}" "Linker script and memory map" placed_start)
string(SUBSTRING "${map_text}" 0 ${placed_start} discarded_text)
set(lost)
foreach(name IN LISTS functions)
    # A long section name stands on a line of its own, a short one is
    # followed by its address.
    string(FIND "${discarded_text}" "\n .eh_frame$${name}\n" dropped)
    string(FIND "${discarded_text}" "\n .eh_frame$${name} " dropped_short)
    if(NOT dropped EQUAL -1 OR NOT dropped_short EQUAL -1)
        list(FIND kept_entries "${name}" kept)
        if(kept EQUAL -1)
            list(APPEND lost "${name}")
        endif()
    endif()
endforeach()
if(lost)
    file(REMOVE "${output}")
    list(JOIN lost "\n  " lost_text)
    message(FATAL_ERROR "functions kept without their unwind entries:\n  ${lost_text}")
endif()
