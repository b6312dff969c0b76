#!/usr/bin/env bash
# Builds the Windows program on Debian and checks it under Wine:
#   1. Qt, expat and utf8proc for Windows, once, into a cache (scripts/windows-qt.sh;
#      about 45 minutes the first time, or unpacked from the ready archive in
#      ../shared/windows-cache; a second afterwards);
#   2. orvinta.exe (static, no console window) and the stand-in client as
#      BackOffice.exe for the smoke tests, in build-windows/;
#   3. the release files: dist/orvinta-<version>-win64.zip and
#      dist/orvinta-<version>-setup.exe, each with the licences
#      (packaging/windows/THIRD-PARTY-NOTICES.txt, checked against the link map of
#      orvinta.exe);
#   4. the smoke tests under Wine (CTest label windows-gui): the program, and the zip
#      and the installer's install, start and uninstall.
#
#   bash scripts/windows-build.sh [--tests-only]
#
# --tests-only builds orvinta.exe and runs the program's smoke test, without the
# release files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tests_only=0
[ "${1:-}" = "--tests-only" ] && tests_only=1

bash scripts/deps.sh
prefix=$(bash scripts/windows-qt.sh | tail -n1)

build=$root/build-windows
release_files=ON
[ "$tests_only" -eq 1 ] && release_files=OFF
"$prefix/bin/qt-cmake" -S "$root" -B "$build" -G Ninja \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DORVINTA_PACKAGED=ON -DORVINTA_WERROR=ON \
    -DORVINTA_BUILD_TESTS=OFF -DORVINTA_WINDOWS_TESTS=OFF -DORVINTA_WINDOWS_SMOKE_TESTS=ON \
    -DORVINTA_WINDOWS_RELEASE_FILES=$release_files >/dev/null
cmake --build "$build" -j2 --target orvinta orvinta_standin_client cred_read clip_read team_check

if [ "$tests_only" -eq 0 ]; then
    version=$(sed -n 's/^project(orvinta VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    stage=$build/stage/orvinta-$version
    rm -rf "$build/stage" && mkdir -p "$stage" dist
    x86_64-w64-mingw32-strip -o "$stage/orvinta.exe" "$build/app/orvinta.exe"
    sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
    bash packaging/windows/check-notices.sh "$build/app/orvinta.map" \
        packaging/windows/THIRD-PARTY-NOTICES.txt
    sed 's/$/\r/' packaging/windows/THIRD-PARTY-NOTICES.txt > "$stage/THIRD-PARTY-NOTICES.txt"
    sed 's/$/\r/' packaging/windows/README.txt > "$stage/README.txt"

    zip_file=dist/orvinta-$version-win64.zip
    rm -f "$zip_file"
    (cd "$build/stage" && zip -q -r -X "$root/$zip_file" "orvinta-$version")
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$root/app/resources/orvinta.ico" \
        -DOUTFILE="$root/dist/orvinta-$version-setup.exe" packaging/windows/orvinta.nsi
    echo "orvinta.exe: $(du -h "$stage/orvinta.exe" | cut -f1) stripped"
    ls -l dist/
fi

ctest --test-dir "$build" -L windows-gui --output-on-failure
