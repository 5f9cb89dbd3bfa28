# How the shipped executable is compiled and linked with the GNU tools
# (MinGW-w64): small, and the same bytes from the same sources wherever they
# are built. Other toolchains (MSVC) keep their defaults.

set(PYSETUP_UNWIND_PRUNED_LINK ${CMAKE_CURRENT_LIST_DIR}/UnwindPrunedLink.cmake)

# Compile options for the program's own code (the core library and main).
function(pysetup_release_compile_options target)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    # Link-time optimisation lets the linker inline and drop across the
    # program's files; the objects stay fat, so that the tests, which link
    # the same library without it, get plain code. -Oz: the shorter
    # instruction wherever there is one; the program waits on Windows, not
    # on its own code.
    target_compile_options(${target} PRIVATE
        -Oz -ffunction-sections -fdata-sections -flto -ffat-lto-objects
        # No build directory in the binary, whatever names a path.
        "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
        "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endfunction()

function(pysetup_release_link target)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT WIN32)
        return()
    endif()
    target_link_options(${target} PRIVATE
        # The code is generated at the link: with the options it was compiled with.
        # In one partition: split in two, GCC 12 stops with an internal error
        # (binds_to_current_def_p) once the program passes a certain size.
        -flto -flto-partition=one -Oz -ffunction-sections -fdata-sections
        -Wl,--gc-sections
        # No link time in the header.
        -Wl,--no-insert-timestamp)

    # The two-pass link needs the linker script the compiler uses by default.
    set(link_dir ${PROJECT_BINARY_DIR}/link/${target})
    file(MAKE_DIRECTORY ${link_dir})
    file(WRITE ${link_dir}/script_probe.cpp "int main() { return 0; }\n")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE=C
                ${CMAKE_CXX_COMPILER} -static -Wl,--verbose script_probe.cpp -o script_probe.exe
        WORKING_DIRECTORY ${link_dir}
        OUTPUT_VARIABLE verbose ERROR_QUIET RESULT_VARIABLE failed)
    string(REGEX MATCH "\n=+\n(.*)\n=+\n" script_found "${verbose}")
    set(script "${CMAKE_MATCH_1}")
    if(failed OR NOT script_found OR NOT script MATCHES "KEEP\\(\\*\\(\\.eh_frame\\*\\)\\)")
        message(STATUS "${target}: the linker script keeps no .eh_frame* sections as expected; "
                       "linked without pruning the unwind entries")
        return()
    endif()
    if(CMAKE_VERSION VERSION_LESS 3.21)
        message(STATUS "${target}: CMake 3.21 or newer prunes the unwind entries; linked without")
        return()
    endif()
    file(WRITE ${link_dir}/default.ld "${script}\n")
    set_target_properties(${target} PROPERTIES
        CXX_LINKER_LAUNCHER
            "${CMAKE_COMMAND};-DPYSETUP_LINK_DIR=${link_dir};-P;${PYSETUP_UNWIND_PRUNED_LINK};--"
        LINK_DEPENDS "${PYSETUP_UNWIND_PRUNED_LINK};${link_dir}/default.ld")
endfunction()
