#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt beside this script: the licences of everything linked
# into the static orvinta.exe, taken from Debian's own source packages of the libraries
# (the same packages scripts/windows-qt.sh builds them from) and, for the compiler's
# runtime, from Debian's copyright file of the installed cross compiler. Run it once
# whenever what orvinta.exe links changes (a new Qt version, a Qt module or library
# more or less), read the difference and commit it; the release build copies it after
# checking it against the link map (check-notices.sh).
#
#   bash packaging/windows/third-party-notices.sh
#
# It needs the deb-src entries that scripts/windows-qt.sh adds, python3, and the packages
# of scripts/debian-packages.txt. What is linked is decided in QT_PARTS below, and was
# found in the link map of orvinta.exe (-Wl,-Map): the archive members taken from Qt's
# static libraries and their bundled ones, and the sections kept after --gc-sections.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/THIRD-PARTY-NOTICES.txt

# The parts of Qt's source (their "Id" in Qt's qt_attribution.json files) whose code or
# data ends up in orvinta.exe. Qt's attribution files list more (Android, X11, Wayland,
# D-Bus, OpenGL and Vulkan headers, the PDF writer's colour profile and glyph list,
# Pixman's ARM code, build tools), which the program does not link. The hash functions
# come with QCryptographicHash, which QUuid pulls in; the JPEG library with the image
# plugins a static Qt links by default (gif, ico, jpeg).
QT_PARTS=(
    harfbuzz-ng freetype freetype-zlib freetype-bdf freetype-pcf grayraster
    libpng libjpeg zlib pcre2 pcre2-sljit doubleconversion md4c tinycbor
    unicode-character-database unicode-cldr siphash easing
    smooth-scaling-algorithm xserverhelper webgradients
    md4 md5 sha1 rfc6234 sha3_endian sha3_keccak blake2
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Unpacks the upstream tarball of Debian's source package into $work/<package>.
source_of() {
    local package=$1
    (cd "$work" && apt-get source --download-only -q "$package" >/dev/null 2>&1) \
        || { echo "apt-get source $package failed: are the deb-src entries there?" >&2; exit 1; }
    mkdir -p "$work/$package"
    tar -xf "$(ls "$work/${package}"_*.orig.tar.* | grep -v '\.asc$' | head -n1)" \
        -C "$work/$package" --strip-components=1
}
source_of qt6-base
source_of expat
source_of utf8proc
source_of nlohmann-json3
source_of mingw-w64
qt_version=$(sed -n 's/^ *set(QT_REPO_MODULE_VERSION "\(.*\)")$/\1/p' "$work/qt6-base/.cmake.conf")

python3 - "$work" "$qt_version" "${QT_PARTS[@]}" > "$work/notices.txt" <<'PYTHON'
import glob, json, os, re, sys

work, qt_version, parts = sys.argv[1], sys.argv[2], sys.argv[3:]
qt = os.path.join(work, "qt6-base")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read().rstrip() + "\n"


def section(title):
    print("\n" + title + "\n" + "=" * len(title) + "\n")


# Every entry of Qt's attribution files, by its Id, with the folder it is in.
attributions = {}
for path in sorted(glob.glob(os.path.join(qt, "**", "qt_attribution.json"), recursive=True)):
    with open(path, encoding="utf-8") as f:
        entries = json.loads(f.read(), strict=False)
    for entry in entries if isinstance(entries, list) else [entries]:
        attributions[entry["Id"]] = (os.path.dirname(path), entry)

print("""Orvinta is free software under the GNU General Public License, version 3 or (at your
option) any later version (LICENSE.txt). orvinta.exe is linked statically with the
libraries below; their licences follow. The source code of Orvinta, and the scripts
that build these libraries from Debian's source packages, are in its repository.""")

section(f"Qt {qt_version} (qtbase), used under the GNU General Public License, version 3")
print("The Qt Company Ltd and other contributors. Source: Debian's qt6-base source package.")
print("The full text of the GPL version 3 is in LICENSE.txt.")
print(f"orvinta.exe also holds Qt's Russian translation (qtbase_ru.qm, part of Qt "
      f"{'.'.join(qt_version.split('.')[:2])}),\nunder the same licence.\n")
print("Qt's licence files carry this exception:\n")
print(read(os.path.join(qt, "LICENSES", "Qt-GPL-exception-1.0.txt")), end="")

printed = {}  # licence files already printed, by real path: the section's name
for part in parts:
    folder, entry = attributions[part]
    version = f" {entry['Version']}" if entry.get("Version") else ""
    section(f"{entry['Name']}{version} (part of Qt)")
    if entry.get("Copyright"):
        print(entry["Copyright"].strip() + "\n")
    print(f"License: {entry['License']}\n")
    # Public-domain code comes without a licence file.
    files = entry.get("LicenseFiles") or ([entry["LicenseFile"]] if "LicenseFile" in entry else [])
    for name in files:
        path = os.path.realpath(os.path.join(folder, name))
        if path in printed:
            print(f"The text of this licence is in the section {printed[path]} above.")
        else:
            printed[path] = f"\"{entry['Name']}\""
            print(read(path), end="")

section("Expat")
print(read(os.path.join(work, "expat", "expat", "COPYING")), end="")

section("utf8proc")
print(read(os.path.join(work, "utf8proc", "LICENSE.md")), end="")

section("JSON for Modern C++ (nlohmann/json)")
print(read(os.path.join(work, "nlohmann-json3", "LICENSE.MIT")), end="")

section("The mingw-w64 runtime")
print(read(os.path.join(work, "mingw-w64", "COPYING.MinGW-w64-runtime",
                        "COPYING.MinGW-w64-runtime.txt")), end="")

section("winpthreads (part of mingw-w64)")
print(read(os.path.join(work, "mingw-w64", "mingw-w64-libraries", "winpthreads", "COPYING")),
      end="")

# GCC's source is not fetched for one paragraph: Debian's copyright file of the cross
# compiler's runtime carries the exception's text as GCC ships it.
section("The GCC runtime libraries (libstdc++, libgcc)")
print("""Free Software Foundation, Inc. Licensed under the GNU General Public License,
version 3 (LICENSE.txt), with version 3.1 of the GCC Runtime Library Exception:
""")
with open("/usr/share/doc/gcc-mingw-w64-base/copyright", encoding="utf-8") as f:
    copyright = f.read()
exception = re.search(r"^ *GCC RUNTIME LIBRARY EXCEPTION$.*?"
                      r"requirements of the license of GCC\.$", copyright, re.M | re.S)
print(exception.group(0).strip())
PYTHON
# Qt's sources mix line ends; the file keeps Unix ones (the release build converts).
sed 's/\r$//' "$work/notices.txt" > "$out"
echo "wrote $out ($(wc -l < "$out") lines)" >&2
