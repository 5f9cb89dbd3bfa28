# Checks the package-index mirror address before it is built into the batch,
# by the rules the program applies to /index-url (IndexUrlRefusal in
# app/package_source.cpp), in the same order (the @ before the host, as
# docs/reference.md lists them); tests/index_urls.txt holds the cases both are tested
# with, rows that break two rules among them. The address is stored in the
# clear and ends up on a cmd line, so it is refused here rather than run on
# a user's machine.
#
# Run on its own: cmake -DPackageIndexUrl=<address> -P PackageIndexUrl.cmake

# Sets `out` to why `url` cannot be the package index, "" when it can.
function(pysetup_index_url_refusal url out)
    string(SUBSTRING "${url}" 0 8 scheme)
    string(TOLOWER "${scheme}" scheme)
    string(REGEX REPLACE "^[^/]*//([^/]*).*$" "\\1" authority "${url}")
    string(REGEX REPLACE "^[^/]*//[^/]*" "" path "${url}")
    set(not_https "must be an https:// address with a host")
    if(url STREQUAL "")
        set(reason "is empty")
    elseif(scheme MATCHES "^http://")
        set(reason "must not be http://: packages fetched over plain HTTP can be changed on the way and are then run as administrator")
    elseif(NOT scheme STREQUAL "https://")
        set(reason "${not_https}")
    elseif(authority MATCHES "@")
        set(reason "must not hold a user name or password (an @ before the host's end): it is stored in the clear; use pip's keyring or netrc")
    elseif(authority STREQUAL "" OR authority MATCHES "^:")
        set(reason "${not_https}")
    elseif(url MATCHES "[ \t&|<>^%\"!()\\\\]")
        set(reason "holds a character that cmd treats specially (space, tab, & | < > ^ % \" ! ( ) \\)")
    elseif(url MATCHES "[^ -~]")
        set(reason "must be printable ASCII (an international host in its xn-- form)")
    elseif(NOT path MATCHES "/\\+?simple/?$")
        set(reason "must have simple or +simple as the last segment of its path")
    else()
        set(reason "")
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

function(pysetup_check_index_url url)
    pysetup_index_url_refusal("${url}" reason)
    if(NOT reason STREQUAL "")
        message(FATAL_ERROR "PackageIndexUrl ${reason}: '${url}'")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    pysetup_check_index_url("${PackageIndexUrl}")
    message(STATUS "PackageIndexUrl accepted: ${PackageIndexUrl}")
endif()
