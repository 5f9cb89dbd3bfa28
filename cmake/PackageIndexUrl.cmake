# Checks the package-index mirror address before it is built into the setup
# script. The address ends up on a cmd line, so anything cmd would read as
# more than text is refused here rather than run on a user's machine.
#
# Run on its own: cmake -DPackageIndexUrl=<address> -P PackageIndexUrl.cmake

function(pysetup_check_index_url url)
    if(NOT url MATCHES "^https://[^/]+/")
        message(FATAL_ERROR "PackageIndexUrl must be an https:// address with a host: '${url}'")
    endif()
    if(NOT url MATCHES "/simple/$")
        message(FATAL_ERROR "PackageIndexUrl must end with /simple/: '${url}'")
    endif()
    if(url MATCHES "[ \t\r\n&|<>^%\"!()\\\\]")
        message(FATAL_ERROR
            "PackageIndexUrl holds a character that cmd treats specially "
            "(space, tab, line break, & | < > ^ % \" ! ( ) \\): '${url}'")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    pysetup_check_index_url("${PackageIndexUrl}")
    message(STATUS "PackageIndexUrl accepted: ${PackageIndexUrl}")
endif()
