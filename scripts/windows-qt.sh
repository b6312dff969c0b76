#!/usr/bin/env bash
# Builds what the Windows program links against, once, into a cache outside the clone:
# Qt's base module (static, Release, mingw-w64), expat and utf8proc, all from Debian's
# own source packages. Reused while its stamp matches; an interrupted build resumes
# where it stopped. Prints the cache folder on its last line.
#
#   windows-qt.sh          builds what is missing, prints the folder
#   windows-qt.sh --check  builds nothing: exit code 0 and the folder when the cache is
#                          complete (or was unpacked from the ready archive), 1 and
#                          the reason on stderr otherwise
#
#   ORVINTA_WINDOWS_CACHE  the cache folder (default ~/.cache/orvinta)
#
# The first build takes about 45-60 minutes on two cores (Qt: about 6 to configure,
# 30-45 to build); later runs take a second.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${ORVINTA_WINDOWS_CACHE:-$HOME/.cache/orvinta}
qt_version=6.4.2
# Raise the recipe number whenever the options below change: older caches are rebuilt.
recipe="qt $qt_version mingw-w64 static, expat, utf8proc; recipe 1"
prefix=$cache/windows-$qt_version
work=$cache/work
stamp=$prefix/orvinta-cache.stamp

cache_ready() { [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; }

# A ready cache may come as an archive of the prefix folder beside the project
# (../shared/windows-cache/windows-<qt>-recipe<N>.tar.xz, or $ORVINTA_WINDOWS_CACHE_ARCHIVE).
# It is taken only when the stamp inside it is this recipe: unpacked beside the cache,
# checked, then moved into place, so an interrupted unpack leaves no half prefix behind.
# Says on stderr why nothing was taken.
unpack_archive() {
    local archive=${ORVINTA_WINDOWS_CACHE_ARCHIVE:-}
    if [ -z "$archive" ]; then
        archive=$(ls "$root"/../shared/windows-cache/windows-"$qt_version"-recipe*.tar.xz \
                  2>/dev/null | sort -V | tail -n1 || true)
    fi
    if [ -z "$archive" ] || [ ! -f "$archive" ]; then
        echo "no cache archive in ../shared/windows-cache" >&2
        return 1
    fi
    local inner
    inner=$(tar -xJOf "$archive" "windows-$qt_version/orvinta-cache.stamp" 2>/dev/null || true)
    if [ "$inner" != "$recipe" ]; then
        echo "the cache archive $(basename "$archive") is of another recipe" \
             "(\"${inner:-none}\", this script's is \"$recipe\")" >&2
        return 1
    fi
    mkdir -p "$cache"
    local tmp
    tmp=$(mktemp -d "$cache/.unpack.XXXXXX")
    if ! tar -C "$tmp" -xJf "$archive" || [ "$(cat "$tmp/windows-$qt_version/orvinta-cache.stamp")" != "$recipe" ]; then
        rm -rf "$tmp"
        echo "the cache archive $(basename "$archive") could not be unpacked" >&2
        return 1
    fi
    rm -rf "$prefix"
    mv "$tmp/windows-$qt_version" "$prefix"
    rm -rf "$tmp"
    echo "unpacked $(basename "$archive") into $cache" >&2
}

if cache_ready || { unpack_archive && cache_ready; }; then
    echo "$prefix"
    exit 0
fi
[ "${1:-}" = "--check" ] && exit 1
mkdir -p "$work" "$prefix"
exec 9>"$cache/.lock"
if ! flock -n 9; then
    echo "another build of the Windows cache is running; waiting for it" >&2
    flock 9
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then echo "$prefix"; exit 0; fi
fi
rm -f "$stamp"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# Debian's sources: a deb-src twin of the system's own deb entries, without the
# security archive, whose mirror here serves no sources. Debian's own patches are
# applied below, so a package carries the fixes of its release.
ensure_sources() {
    local src=/etc/apt/sources.list.d/orvinta-deb-src.sources
    if [ -f "$src" ]; then return; fi
    echo "adding the deb-src entries Debian's source packages come from" >&2
    awk 'BEGIN { RS = ""; ORS = "\n\n" } !/debian-security/' \
        /etc/apt/sources.list.d/debian.sources \
        | sed -e 's/^Types: deb$/Types: deb-src/' | $sudo tee "$src" >/dev/null
    $sudo apt-get update -q >&2
}

# Unpacks the upstream tarball of a Debian source package into $work/<name>-src.
fetch_source() {
    local package=$1 name=$2
    local dest=$work/$name-src
    [ -f "$dest/.orvinta-unpacked" ] && return
    ensure_sources
    mkdir -p "$work/downloads"
    (cd "$work/downloads" && apt-get source --download-only -q "$package" >&2)
    local tarball debian
    tarball=$(ls "$work/downloads/${package}"_*.orig.tar.* | head -n1)
    debian=$(ls "$work/downloads/${package}"_*.debian.tar.* | head -n1)
    rm -rf "$dest" && mkdir -p "$dest"
    tar -xf "$tarball" -C "$dest" --strip-components=1
    tar -xf "$debian" -C "$dest"
    if [ -f "$dest/debian/patches/series" ]; then
        local patch
        grep -v -E '^\s*(#|$)' "$dest/debian/patches/series" | while read -r patch _; do
            patch -d "$dest" -p1 -s -N < "$dest/debian/patches/$patch" >&2
        done
    fi
    touch "$dest/.orvinta-unpacked"
}

toolchain=$root/cmake/mingw-w64-base.cmake

# build_cmake_library <name> <folder of its CMakeLists.txt in the source> <options...>
build_cmake_library() {
    local name=$1 folder=$2; shift 2
    local build=$work/$name-build
    if [ ! -f "$build/.orvinta-installed" ]; then
        cmake -S "$work/$name-src/$folder" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DBUILD_SHARED_LIBS=OFF "$@" >&2
        # Debian's expat fixes test `#if XML_DTD == 1`, as its autotools build defines
        # it; expat's CMake build defines it empty.
        if [ -f "$build/expat_config.h" ]; then
            sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$build/expat_config.h"
        fi
        cmake --build "$build" >&2
        cmake --install "$build" >&2
        touch "$build/.orvinta-installed"
    fi
}

fetch_source expat expat
build_cmake_library expat expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF

fetch_source utf8proc utf8proc
build_cmake_library utf8proc . -DUTF8PROC_INSTALL=ON -DUTF8PROC_ENABLE_TESTING=OFF

fetch_source qt6-base qtbase
qt_src=$work/qtbase-src
# With OpenGL off, Qt 6.4.2's Windows window code still reaches for the dynamic-GL
# context; that code exists only with OpenGL, so require it there too.
windows_window=$qt_src/src/plugins/platforms/windows/qwindowswindow.cpp
if ! grep -q 'QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)' "$windows_window"; then
    sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
        "$windows_window"
fi

qt_build=$work/qtbase-build
if [ ! -f "$qt_build/build.ninja" ]; then
    echo "configuring Qt $qt_version for Windows (about 6 minutes)" >&2
    cmake -S "$qt_src" -B "$qt_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
        -DFEATURE_tabletevent=OFF >&2
fi
echo "building Qt $qt_version for Windows (30-45 minutes on two cores the first time)" >&2
cmake --build "$qt_build" >&2
cmake --install "$qt_build" >&2

echo "$recipe" > "$stamp"
echo "$prefix"
