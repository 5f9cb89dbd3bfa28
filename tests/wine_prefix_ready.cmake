# Starts the Wine prefix's server, kept running, and its services, apart from
# the caller's pipes: a service inherits the standard error of the program
# that starts it, and whoever reads that pipe (ctest running a test, CMake
# listing a test program's tests) would wait for it to close. Quick when
# everything is up already.
#
# Run with -P (the WinePrefixReady test) it fails without a usable prefix;
# included by ctest, before the test programs are asked for their tests, it
# does what it can and leaves the failing to that test.
if(NOT EXISTS "$ENV{WINEPREFIX}/system.reg")
    if(CMAKE_SCRIPT_MODE_FILE)
        message(FATAL_ERROR "WINEPREFIX must name an existing Wine prefix made for the tests "
                            "(see the Tests section of docs/development.md)")
    endif()
else()
    execute_process(COMMAND sh -c "(wineserver -p; wine wineboot) </dev/null >/dev/null 2>&1"
                    RESULT_VARIABLE result)
    if(CMAKE_SCRIPT_MODE_FILE AND NOT result EQUAL 0)
        message(FATAL_ERROR "wine wineboot failed in $ENV{WINEPREFIX}: ${result}")
    endif()
endif()
