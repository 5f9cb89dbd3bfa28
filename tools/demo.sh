#!/usr/bin/env bash
# Builds pysetup and runs it in a throwaway Wine prefix with a demo Python
# registered: stand-ins for python.exe and pip.exe that only say what they
# were asked. Nothing outside that prefix is touched. Installs what it
# needs on Debian 12 when it is missing.
#
#   bash tools/demo.sh                 a shown run, as a double-click starts it
#   bash tools/demo.sh OPTIONS...      pysetup.exe OPTIONS... (/check /json, /list, /whatif ...)
#                                      on a machine a first unattended run has set up
#
# Settings (environment variables):
#   PYSETUP_DEMO_REQUIRES="NAME:REQUIREMENT ..."  Requires-Dist lines the stand-in pip writes into
#                                      what it installs, e.g. "scrapy:cryptography>=36.0.0
#                                      scrapy:pyOpenSSL>=21.0.0", as the index's current scrapy has
#   PYSETUP_DEMO_FAIL_INSTALL=REQ      the install of requirement REQ ("cryptography==3.3.2") fails
#   PYSETUP_DEMO_SETUP=0               with OPTIONS: no first run; the demo Python is only registered
#   PYSETUP_DEMO_NO_BUILD=1            use the programs already built in build/ (the tests do)
# The exit code printed, and the script's own, is pysetup.exe's whole code;
# the script's is cut to its low byte by the shell (3010 ends it with 194).
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "${PYSETUP_DEMO_NO_BUILD:-0}" != 1 ]; then
    ensure_packages
    build_pysetup
fi
ensure_chinese_locale
prefix=$(mktemp -d /tmp/pysetup-demo-prefix.XXXXXX)
trap 'stop_wine_prefix; rm -rf "$prefix"' EXIT
new_wine_prefix "$prefix"

demo=$WINEPREFIX/drive_c/DemoPython
mkdir -p "$demo/Scripts" "$WINEPREFIX/drive_c/pysetup"
cp "$PYSETUP_BUILD/bin/standin/python.exe" "$demo/python.exe"
cp "$PYSETUP_BUILD/bin/standin/pip.exe" "$demo/Scripts/pip.exe"
cp "$PYSETUP_BUILD/bin/pysetup.exe" "$PYSETUP_BUILD/bin/standin/exit_code.exe" "$WINEPREFIX/drive_c/pysetup/"
# Without drive Z: the programs in the prefix cannot reach the Linux files.
rm -f "$WINEPREFIX/dosdevices/z:"

cd "$WINEPREFIX/drive_c"
wine_in_prefix() { env "${CHINESE_LOCALE[@]}" wine "$@"; }
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
wine_in_prefix reg add 'HKLM\SOFTWARE\Python\PythonCore\3.9\InstallPath' /ve /d 'C:\DemoPython\' /f /reg:64 \
    </dev/null >/dev/null

export PYSETUP_STANDIN_LOG='C:\DemoPython\calls.log'
export PYSETUP_EXIT_CODE_FILE='C:\pysetup\exit_code.txt'
if [ -n "${PYSETUP_DEMO_REQUIRES:-}" ]; then
    for pair in $PYSETUP_DEMO_REQUIRES; do printf '%s\t%s\r\n' "${pair%%:*}" "${pair#*:}"; done >"$demo/requires.txt"
    export PYSETUP_STANDIN_REQUIRES='C:\DemoPython\requires.txt'
fi
[ -n "${PYSETUP_DEMO_FAIL_INSTALL:-}" ] && export PYSETUP_STANDIN_FAIL_INSTALL=$PYSETUP_DEMO_FAIL_INSTALL

# pysetup.exe with the given arguments, through the launcher that keeps its
# whole exit code; sets `status`.
run_pysetup() {
    set +e
    if [ -t 1 ] && [ -t 0 ]; then
        # On a terminal Wine's console turns the GBK lines into the terminal's UTF-8.
        wine_in_prefix 'C:\pysetup\exit_code.exe' 'C:\pysetup\pysetup.exe' "$@"
    else
        # Redirected, the program writes its GBK bytes as they are (/json: ASCII).
        wine_in_prefix 'C:\pysetup\exit_code.exe' 'C:\pysetup\pysetup.exe' "$@" | iconv -f GBK -t UTF-8
    fi
    set -e
    status=$(tr -d '\r\n' <"$WINEPREFIX/drive_c/pysetup/exit_code.txt" 2>/dev/null || echo "unknown")
}

if [ $# -gt 0 ]; then
    if [ "${PYSETUP_DEMO_SETUP:-1}" != 0 ]; then
        say "setting the demo machine up: C:\\pysetup\\pysetup.exe /quiet"
        run_pysetup /quiet </dev/null >/dev/null
        say "that run ended with exit code $status"
    fi
    say "running C:\\pysetup\\pysetup.exe $*"
    run_pysetup "$@"
    say "exit code: $status"
    [[ $status =~ ^[0-9]+$ ]] || exit 1
    exit "$status"
fi

say "machine Path before:"
wine_in_prefix reg query "$environment" /v Path </dev/null | tr -d '\r' | grep Path >&2
say "running C:\\pysetup\\pysetup.exe (press Enter at its closing prompt)"
run_pysetup
say "exit code: $status"
say "machine Path after:"
wine_in_prefix reg query "$environment" /v Path </dev/null | tr -d '\r' | grep Path >&2
user=$(id -un)
say "the batch file C:\\users\\$user\\Temp\\command.cmd:"
tr -d '\r' <"$WINEPREFIX/drive_c/users/$user/Temp/command.cmd" >&2
say "what the setup script asked of the stand-ins (program, arguments, directory):"
tr -d '\r' <"$demo/calls.log" | awk -F'\t' '{ printf "  %s %s    (in %s)\n", $1, $2, $3 }' >&2
[[ $status =~ ^[0-9]+$ ]] || exit 1
exit "$status"
