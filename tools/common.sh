# Shared by the tools' commands: installs what the build and Wine need on
# Debian 12, builds, and prepares throwaway Wine prefixes.
# shellcheck shell=bash

PYSETUP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PYSETUP_BUILD=${PYSETUP_BUILD:-$PYSETUP_ROOT/build}
export WINEDEBUG=${WINEDEBUG:--all}

say() { printf '==> %s\n' "$*" >&2; }

have_packages() {
    command -v i686-w64-mingw32-g++-win32 >/dev/null &&
        command -v x86_64-w64-mingw32-g++-win32 >/dev/null &&
        command -v i686-w64-mingw32-windres >/dev/null &&
        command -v cmake >/dev/null && command -v ninja >/dev/null &&
        command -v wine >/dev/null && command -v wineserver >/dev/null &&
        command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ] &&
        [ -f /usr/src/googletest/CMakeLists.txt ] &&
        command -v ansible-playbook >/dev/null && command -v ansible-lint >/dev/null &&
        /usr/bin/python3 -c "import packaging" 2>/dev/null &&
        dpkg -s wine32:i386 >/dev/null 2>&1 && dpkg -s wine64 >/dev/null 2>&1
}

# Debian's packages only; wine32 is found once i386 is a known architecture.
ensure_packages() {
    have_packages && return 0
    if [ "$(id -u)" != 0 ]; then
        say "missing packages; run this once as root (or with sudo) to install them"
        exit 1
    fi
    say "installing the cross compiler, CMake, GoogleTest, Wine, Ansible and ansible-lint (Debian packages)"
    dpkg --add-architecture i386
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        cmake ninja-build googletest locales \
        g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine wine32:i386 wine64 ansible ansible-lint python3-packaging >&2
}

build_pysetup() {
    say "building in $PYSETUP_BUILD"
    cmake -S "$PYSETUP_ROOT" -B "$PYSETUP_BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$PYSETUP_ROOT/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "$@" >&2
    cmake --build "$PYSETUP_BUILD" >&2
}

# A private copy of the zh_CN.UTF-8 locale: with it Wine runs programs under
# the Chinese ANSI code page 936 and can also name files in Chinese.
ensure_chinese_locale() {
    PYSETUP_LOCPATH=$PYSETUP_BUILD/locale
    if [ ! -d "$PYSETUP_LOCPATH/zh_CN.UTF-8" ]; then
        mkdir -p "$PYSETUP_LOCPATH"
        localedef -i zh_CN -f UTF-8 "$PYSETUP_LOCPATH/zh_CN.UTF-8" >&2 || true
    fi
    # Handed to the programs through env: this shell itself cannot switch
    # to a locale that exists only under LOCPATH.
    CHINESE_LOCALE=(LOCPATH="$PYSETUP_LOCPATH" LC_ALL=zh_CN.UTF-8)
}

# A fresh 64-bit prefix, so that the 32-bit program runs under WOW64 with
# both registry views. The server and its services start detached from our
# pipes: they would otherwise hold them open after the programs end.
new_wine_prefix() {
    export WINEPREFIX=$1 WINEARCH=win64
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    say "creating Wine prefix $WINEPREFIX"
    # No Mono or Gecko: nothing here needs them, and their installers would
    # ask for a download this machine cannot make.
    (wineserver -p && WINEDLLOVERRIDES='mscoree,mshtml=' wine wineboot -i) </dev/null >/dev/null 2>&1
    # No X server: the null display driver still gives windows and broadcasts.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    # Start the services again, now with the null driver.
    wineserver -k
    (wineserver -p && wine wineboot) </dev/null >/dev/null 2>&1
}

stop_wine_prefix() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
}
