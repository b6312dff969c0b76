#!/usr/bin/env bash
# Checks THIRD-PARTY-NOTICES.txt against the link map of the static orvinta.exe: each
# library below, or part of Qt's source with a licence of its own, has a section in the
# notices exactly when the linker took a member of it into the program. Prints one line
# for each mismatch and exits 1; third-party-notices.sh beside this file rewrites the
# notices.
#
#   check-notices.sh <orvinta.map> <THIRD-PARTY-NOTICES.txt>
set -euo pipefail
map=$1 notices=$2

# The archive members the linker took, as "libX.a(member.obj)", one a line.
members=$(sed -n 's|^\(/[^ (]*/\)\?\(lib[^/ (]*\.a\)(\([^) ]*\)).*|\2(\3)|p' "$map" | sort -u)
[ -n "$members" ] || { echo "no archive members in $map: is it a link map?" >&2; exit 1; }

status=0
# A regular expression over those members; the start of the section's heading.
while IFS=';' read -r pattern heading; do
    [ -z "$pattern" ] && continue
    linked=0 named=0
    grep -qE "^($pattern)" <<<"$members" && linked=1
    grep -qF -x -e "$heading" <(grep -B1 -E '^=+$' "$notices" | cut -c1-${#heading}) && named=1
    if [ "$linked" -eq 1 ] && [ "$named" -eq 0 ]; then
        echo "orvinta.exe links $pattern, but the notices have no section \"$heading\"" >&2
        status=1
    elif [ "$linked" -eq 0 ] && [ "$named" -eq 1 ]; then
        echo "the notices have a section \"$heading\", but orvinta.exe does not link $pattern" >&2
        status=1
    fi
done <<'TABLE'
libQt6Core\.a;Qt 6
libQt6BundledHarfbuzz\.a;HarfBuzz-NG
libQt6BundledFreetype\.a;Freetype 2 2
libQt6Gui\.a\(qgrayraster;Anti-aliasing rasterizer from FreeType 2
libQt6BundledLibpng\.a;LibPNG
libQt6BundledLibjpeg\.a;LibJPEG-turbo
libQt6BundledZLIB\.a;Data Compression Library (zlib)
libQt6BundledPcre2\.a;PCRE2 1
libQt6Core\.a\((bignum|double-conversion|fast-dtoa|fixed-dtoa|strtod|cached-powers);Efficient Binary-Decimal and Decimal-Binary Conversion Routines
libQt6Gui\.a\(md4c;MD4C
libQt6Core\.a\(qcborstream;TinyCBOR
libQt6Core\.a\((qchar|qunicodetools)\.cpp;Unicode Character Database
libQt6Core\.a\(qlocale\.cpp;Unicode Common Locale Data Repository
libQt6Core\.a\(qhash\.cpp;SipHash Algorithm
libQt6Core\.a\(qeasingcurve;Easing Equations by Robert Penner
libQt6Core\.a\(qcryptographichash;Secure Hash Algorithm SHA-1
libQt6Core\.a\(qcryptographichash;BLAKE2
libQt6Gui\.a\(qimagescale;Smooth Scaling Algorithm
libQt6Gui\.a\(qregion\.cpp;X Server helper
libQt6Gui\.a\(qbrush\.cpp;WebGradients
libexpat\.a;Expat
libutf8proc\.a;utf8proc
lib(win)?pthread\.a;winpthreads
libstdc\+\+\.a;The GCC runtime libraries
TABLE
[ "$status" -eq 0 ] && echo "THIRD-PARTY-NOTICES.txt matches the link map of orvinta.exe"
exit "$status"
