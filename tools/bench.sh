#!/usr/bin/env bash
# Builds pysetup and its benchmark and prints what one run costs and how the
# registry steps grow, measured under Wine in a fresh 64-bit prefix. Prints
# figures only; nothing here passes or fails. Extra argument: runs (>= 7).
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages
build_pysetup >/dev/null
ensure_chinese_locale
prefix=$(mktemp -d /tmp/pysetup-bench-prefix.XXXXXX)
trap 'stop_wine_prefix; rm -rf "$prefix"' EXIT
new_wine_prefix "$prefix"

exe=$PYSETUP_BUILD/bin/pysetup.exe
echo "## pysetup benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(wine --version) (WOW64, 64-bit prefix)"
echo
env "${CHINESE_LOCALE[@]}" wine "$PYSETUP_BUILD/bin/pysetup_bench.exe" "$@" </dev/null | tr -d '\r'
echo "### Size"
echo
echo "| what | value |"
echo "|---|---|"
echo "| build/bin/pysetup.exe, stripped as shipped | $(stat -c %s "$exe") bytes |"
imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
echo "| DLLs it imports | ${imports% } |"
