#!/usr/bin/env bash
# Builds pysetup and runs it once in a throwaway Wine prefix with a demo
# Python registered: stand-ins for python.exe and pip.exe that only say what
# they were asked. Nothing outside that prefix is touched. Installs what it
# needs on Debian 12 when it is missing.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages
build_pysetup
ensure_chinese_locale
prefix=$(mktemp -d /tmp/pysetup-demo-prefix.XXXXXX)
trap 'stop_wine_prefix; rm -rf "$prefix"' EXIT
new_wine_prefix "$prefix"

demo=$WINEPREFIX/drive_c/DemoPython
mkdir -p "$demo/Scripts" "$WINEPREFIX/drive_c/pysetup"
cp "$PYSETUP_BUILD/bin/standin/python.exe" "$demo/python.exe"
cp "$PYSETUP_BUILD/bin/standin/pip.exe" "$demo/Scripts/pip.exe"
cp "$PYSETUP_BUILD/bin/pysetup.exe" "$WINEPREFIX/drive_c/pysetup/"
# Without drive Z: the programs in the prefix cannot reach the Linux files.
rm -f "$WINEPREFIX/dosdevices/z:"

cd "$WINEPREFIX/drive_c"
wine_in_prefix() { env "${CHINESE_LOCALE[@]}" wine "$@"; }
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
wine_in_prefix reg add 'HKLM\SOFTWARE\Python\PythonCore\3.9\InstallPath' /ve /d 'C:\DemoPython\' /f /reg:64 \
    </dev/null >/dev/null

say "machine Path before:"
wine_in_prefix reg query "$environment" /v Path </dev/null | tr -d '\r' | grep Path >&2

say "running C:\\pysetup\\pysetup.exe (press Enter at its closing prompt)"
export PYSETUP_STANDIN_LOG='C:\DemoPython\calls.log'
if [ -t 1 ] && [ -t 0 ]; then
    # On a terminal Wine's console turns the GBK lines into the terminal's UTF-8.
    wine_in_prefix 'C:\pysetup\pysetup.exe'
else
    # Redirected, the program writes its GBK bytes as they are.
    wine_in_prefix 'C:\pysetup\pysetup.exe' | iconv -f GBK -t UTF-8
fi
status=${PIPESTATUS[0]}

say "exit code: $status"
say "machine Path after:"
wine_in_prefix reg query "$environment" /v Path </dev/null | tr -d '\r' | grep Path >&2
user=$(id -un)
say "the batch file C:\\users\\$user\\Temp\\command.cmd:"
tr -d '\r' <"$WINEPREFIX/drive_c/users/$user/Temp/command.cmd" >&2
say "what the setup script asked of the stand-ins (program, arguments, directory):"
tr -d '\r' <"$demo/calls.log" | awk -F'\t' '{ printf "  %s %s    (in %s)\n", $1, $2, $3 }' >&2
exit "$status"
