# Runs the package target and checks the ZIP it makes: exactly pysetup.exe,
# the documents and SHA256SUMS, in one folder named as the ZIP; the exe and
# the documents are those of the build and the sources; SHA256SUMS holds
# the exe's digest as `sha256sum -c` reads it.
#
# cmake -DBUILD_DIR=<dir> -DZIP=<file> -DEXE=<built exe> -DSOURCE_DIR=<dir>
#       "-DDOCUMENTS=README.md|docs/a.md|..." -P package_contents.cmake

foreach(name BUILD_DIR ZIP EXE SOURCE_DIR DOCUMENTS)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "${name} not given")
    endif()
endforeach()

file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target package
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed OR NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "the package target made no ${ZIP}:\n${log}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot list ${ZIP}")
endif()
message("${ZIP}:\n${listing}")
get_filename_component(folder "${ZIP}" NAME)
string(REGEX REPLACE "\\.zip$" "" folder "${folder}")
string(REGEX REPLACE "\n$" "" names "${listing}")
string(REPLACE "\n" ";" names "${names}")
# A folder of its own may stand in the listing as an entry.
list(FILTER names EXCLUDE REGEX "/$")
list(SORT names)
string(REPLACE "|" ";" documents "${DOCUMENTS}")
set(expected "${folder}/SHA256SUMS;${folder}/pysetup.exe")
set(originals "pysetup.exe|${EXE}")
foreach(document IN LISTS documents)
    list(APPEND expected "${folder}/${document}")
    list(APPEND originals "${document}|${SOURCE_DIR}/${document}")
endforeach()
list(SORT expected)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "expected ${expected}, found: ${names}")
endif()

set(unpacked "${BUILD_DIR}/package-check")
file(REMOVE_RECURSE "${unpacked}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${unpacked}
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()

foreach(pair IN LISTS originals)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 packed)
    list(GET pair 1 original)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${folder}/${packed} ${original}
                    RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "${packed} in the ZIP is not ${original}")
    endif()
endforeach()

file(SHA256 "${unpacked}/${folder}/pysetup.exe" digest)
file(READ "${unpacked}/${folder}/SHA256SUMS" sums)
if(NOT sums STREQUAL "${digest}  pysetup.exe\n")
    message(FATAL_ERROR "SHA256SUMS does not name the exe's digest ${digest}: '${sums}'")
endif()
# The check the README tells users to run, where the tool exists.
find_program(SHA256SUM sha256sum)
if(SHA256SUM)
    execute_process(COMMAND ${SHA256SUM} -c SHA256SUMS WORKING_DIRECTORY ${unpacked}/${folder}
                    OUTPUT_VARIABLE checked RESULT_VARIABLE failed)
    message("sha256sum -c: ${checked}")
    if(failed)
        message(FATAL_ERROR "sha256sum -c SHA256SUMS failed")
    endif()
endif()
file(REMOVE_RECURSE "${unpacked}")
message("package checked")
