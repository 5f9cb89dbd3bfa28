# Configures and builds pysetup once more in another, differently named
# directory and compares the executable byte for byte with the one of the
# main build: no link time, no build path may end up in it.
#
# cmake -DEXPECTED=<exe> -DOTHER_BUILD=<dir> -DSOURCE_DIR=<dir> -DGENERATOR=<name>
#       -DTOOLCHAIN=<file> -DBUILD_TYPE=<type> -DINDEX_URL=<url> -P reproducible_build.cmake

foreach(name EXPECTED OTHER_BUILD SOURCE_DIR GENERATOR TOOLCHAIN BUILD_TYPE INDEX_URL)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "${name} not given")
    endif()
endforeach()

file(REMOVE_RECURSE "${OTHER_BUILD}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${OTHER_BUILD} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
            -DPackageIndexUrl=${INDEX_URL} -DBUILD_TESTING=OFF
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "configuring ${OTHER_BUILD} failed:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${OTHER_BUILD} --target pysetup
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "building pysetup in ${OTHER_BUILD} failed:\n${log}")
endif()

set(other "${OTHER_BUILD}/bin/pysetup.exe")
file(SHA256 "${EXPECTED}" expected_digest)
file(SHA256 "${other}" other_digest)
file(SIZE "${EXPECTED}" expected_size)
file(SIZE "${other}" other_size)
message("${expected_digest}  ${EXPECTED} (${expected_size} bytes)")
message("${other_digest}  ${other} (${other_size} bytes)")
if(NOT expected_digest STREQUAL other_digest)
    message(FATAL_ERROR "the two builds differ; compare them with cmp -l")
endif()
file(REMOVE_RECURSE "${OTHER_BUILD}")
message("identical")
