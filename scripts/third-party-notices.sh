#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt of the Windows release to standard output: the
# licences of everything linked into orvinta.exe. Qt's base module with the libraries
# it bundles, expat and utf8proc come from the sources that scripts/windows-qt.sh
# built; nlohmann/json from the host's package.
#
#   third-party-notices.sh <cache prefix printed by windows-qt.sh>
set -euo pipefail
prefix=$1
work=$(dirname "$prefix")/work
qt=$work/qtbase-src

section() {
    printf '\n%s\n%s\n\n' "$1" "$(printf '%*s' "${#1}" '' | tr ' ' '=')"
}

cat <<'EOF'
Orvinta is free software under the GNU General Public License, version 3 or (at your
option) any later version (LICENSE.txt). orvinta.exe is linked statically with the
libraries below; their licences follow. The source code of Orvinta, and the scripts
that build these libraries from Debian's source packages, are in its repository.
EOF

section "Qt 6.4.2 (qtbase), used under the GNU General Public License, version 3"
echo "The Qt Company Ltd and other contributors. Source: Debian's qt6-base source package."
echo "The full text of the GPL version 3 is in LICENSE.txt."
if [ -f "$qt/LICENSES/Qt-GPL-exception-1.0.txt" ]; then
    echo
    cat "$qt/LICENSES/Qt-GPL-exception-1.0.txt"
fi

# The third-party parts of Qt's source, as Qt lists them; those built into orvinta.exe
# are among them.
while IFS= read -r attribution; do
    dir=$(dirname "$attribution")
    names=$(grep -c '"Name"' "$attribution" || true)
    files=$(grep -c '"LicenseFile"' "$attribution" || true)
    if [ "$names" = "$files" ]; then
        paste -d'\t' \
            <(sed -n 's/^ *"Name": "\(.*\)",*$/\1/p' "$attribution") \
            <(sed -n 's/^ *"LicenseFile": "\(.*\)",*$/\1/p' "$attribution")
    else
        # One entry with a list of licence files, or with none (public domain code).
        name=$(sed -n 's/^ *"Name": "\(.*\)",*$/\1/p' "$attribution" | head -n1)
        list=$(sed -n 's/^ *"LicenseFiles": \[\(.*\)\],*$/\1/p' "$attribution" | tr -d '" ')
        printf '%s\t%s\n' "$name" "$list"
    fi |
    while IFS=$'\t' read -r name list; do
        section "$name (in Qt's source)"
        printed=0
        for file in ${list//,/ }; do
            [ -f "$dir/$file" ] && cat "$dir/$file" && printed=1
        done
        if [ "$printed" -eq 0 ]; then
            sed -n 's/^ *"License": "\(.*\)",*$/License: \1/p; s/^ *"Copyright": "\(.*\)",*$/\1/p' \
                "$attribution"
        fi
    done
done < <(find "$qt/src" -name qt_attribution.json | sort)

section "Expat"
cat "$work/expat-src/expat/COPYING"

section "utf8proc"
cat "$work/utf8proc-src/LICENSE.md"

section "JSON for Modern C++ (nlohmann/json)"
zcat -f /usr/share/doc/nlohmann-json3-dev/copyright
