#!/usr/bin/env bash
# Builds pysetup and its tests and runs every test under Wine in a fresh
# 64-bit prefix. Installs what it needs on Debian 12 when it is missing.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages
build_pysetup
ensure_chinese_locale
prefix=$(mktemp -d /tmp/pysetup-test-prefix.XXXXXX)
trap 'stop_wine_prefix; rm -rf "$prefix"' EXIT
new_wine_prefix "$prefix"

say "running the tests"
cd "$PYSETUP_BUILD"
env "${CHINESE_LOCALE[@]}" ctest --output-on-failure "$@" </dev/null
