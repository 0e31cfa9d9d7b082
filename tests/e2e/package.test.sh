# The Debian package: cpack builds it from the build directory; it holds
# the program in /usr/bin (stripped, built hardened), its manual page, the
# copyright file and the changelog and nothing else, with the control fields
# a Debian system needs; Debian's lintian finds nothing to say about it; and
# the program unpacked from it runs in a terminal: the title, a key, the
# menu, Esc, exit code 0.
#   bash package.test.sh <path of quilbex-apply> <build directory>
source "$(dirname "$0")/lib.sh" "$@"
build=$(cd "${2:?build directory}" && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog groff lintian readelf; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup --test installs it)"
done

out="$E2E_DIR/package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$E2E_DIR/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$E2E_DIR/cpack.log")"
debs=("$out"/*.deb)
[ ${#debs[@]} = 1 ] && [ -s "${debs[0]}" ] || fail "expected one .deb in $out, found: ${debs[*]}"
deb=${debs[0]}

# The window program, where the build has one, comes along.
window="$build/quilbex-apply-window"
[ -x "$window" ] || window=

# Control fields.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "quilbex-apply_${version}_${arch}.deb" ] || fail "package file named $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
check_field() {
  [ "$(field "$1")" = "$2" ] || fail "control field $1 is [$(field "$1")], expected [$2]"
}
check_field Package quilbex-apply
check_field Version "$version"
check_field Architecture "$arch"
check_field Maintainer "quilbex <apply@quilbex.example>"
check_field Section misc
check_field Priority optional
description=$(field Description)
[[ "${description%%$'\n'*}" == *quilbex* ]] || fail "the description's summary is [${description%%$'\n'*}]"
[ "$(wc -l <<<"$description")" -gt 2 ] || fail "no long description: [$description]"
# The dependencies: the package of every shared library the program loads,
# libc6 with a version, and nothing that is not installed here.
depends=$(field Depends)
[[ "$depends" =~ (^|, )libc6\ \(\>=\ [0-9.]+\)(,|$) ]] || fail "Depends is [$depends], expected libc6 (>= version)"
depends_names=$(sed -e 's/([^)]*)//g' -e 's/[ |]//g' <<<"$depends" | tr ',' '\n')
# The libraries a program names itself (as dpkg-shlibdeps reads them), not
# those its libraries bring along.
direct_libs() {
  local needed
  needed=$(readelf -d "$1" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
  ldd "$1" | awk -v needed="$needed" '
    BEGIN { n = split(needed, list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
    $2 == "=>" && $3 ~ /^\// && ($1 in want) { print $3 }'
}
for lib in $(direct_libs "$1"; [ -z "$window" ] || direct_libs "$window"); do
  owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1) ||
    owner=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1) || true
  [ -n "$owner" ] || fail "no package owns $lib"
  grep -qx "$owner" <<<"$depends_names" || fail "Depends [$depends] lacks $owner, which holds $lib"
done
for name in $depends_names; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    fail "Depends names $name, which is not installed here"
done

# Contents: exactly the program, the window program, the manual page, the
# copyright file and the changelog; directories 0755, everything owned by root.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $NF }' | sort)
expected=$(printf '%s\n' '-rw-r--r-- ./usr/share/man/man1/quilbex-apply.1.gz' '-rwxr-xr-x ./usr/bin/quilbex-apply' \
  '-rw-r--r-- ./usr/share/doc/quilbex-apply/copyright' '-rw-r--r-- ./usr/share/doc/quilbex-apply/changelog.gz' \
  ${window:+'-rwxr-xr-x ./usr/libexec/quilbex-apply/quilbex-apply-window'} | sort)
if [ -n "$window" ]; then
  [ "$(field Recommends)" = console-data ] || fail "Recommends is [$(field Recommends)], expected console-data (the window's font)"
fi
[ "$files" = "$expected" ] || fail "package files:
$files
expected:
$expected"
dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -qv '^root/root$' && fail "files not owned by root: $(dpkg-deb -c "$deb")"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' | grep -q . && fail "directories not 0755: $(dpkg-deb -c "$deb")"

# What follows holds for a release build; a sanitizer or debug build (the
# asan preset) has no hardening flags, so lintian rightly says so.
hardened=0
grep -qx 'QBX_HARDENED:INTERNAL=ON' "$build/CMakeCache.txt" && hardened=1
[ $hardened = 1 ] || echo "not a hardened release build: no lintian or hardening checks" >&2

# lintian, Debian's package checker, with every tag shown (info,
# pedantic and experimental too): nothing to say. A tag that may stay goes
# into this list as "tag: the reason it stays"; none does today.
lintian_allowed=()
# (Exit status 2: lintian itself failed.)
if [ $hardened = 1 ]; then
  rc=0
  lintian_out=$(lintian --display-info --pedantic --display-experimental "$deb" 2>&1) || rc=$?
  [ "$rc" -lt 2 ] || fail "lintian did not run (exit status $rc): $lintian_out"
  unexpected=$(grep -E '^[A-Z]: ' <<<"$lintian_out" || true)
  for entry in "${lintian_allowed[@]}"; do
    unexpected=$(grep -vwF -- "${entry%%:*}" <<<"$unexpected" || true)
  done
  [ -z "$unexpected" ] || fail "lintian: $unexpected"
fi

root="$E2E_DIR/root"
dpkg-deb -x "$deb" "$root"
here=$(cd "$(dirname "$0")/../.." && pwd)

# The program is stripped and built with Debian's hardening: a
# position-independent executable, relocations read-only and bound at
# start, the stack protector and the checked (fortified) C library calls.
program="$root/usr/bin/quilbex-apply"
readelf -SW "$program" | grep -qE '\.symtab|\.comment' && fail "the program is not stripped: $(readelf -SW "$program")"
if [ $hardened = 1 ]; then
  readelf -h "$program" | grep -qE 'Type:[[:space:]]+DYN' || fail "not a position-independent executable"
  readelf -lW "$program" | grep -q GNU_RELRO || fail "no read-only relocations (-z relro)"
  readelf -dW "$program" | grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' || fail "relocations not bound at start (-z now)"
  dynsyms=$(readelf --dyn-syms -W "$program")
  grep -q '__stack_chk_fail' <<<"$dynsyms" || fail "no stack protector"
  grep -qE '__[a-z_]+_chk@' <<<"$dynsyms" || fail "no fortified C library calls"
fi

# The copyright file: machine-readable, the MIT (Expat) licence of LICENSE.
copyright="$root/usr/share/doc/quilbex-apply/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable: $(head -1 "$copyright")"
grep -qx 'Copyright: 2026 the quilbex-apply authors' "$copyright" || fail "no copyright line in $copyright"
licence=$(awk '/^License: Expat$/ { n++ } n == 2 && !/^License:/' "$copyright" | sed -e 's/^ //' -e 's/^\.$//')
[ "$licence" = "$(sed -n '/^Permission/,$p' "$here/LICENSE")" ] || fail "the copyright file's licence is not LICENSE's"
grep -qx 'Copyright (c) 2026 the quilbex-apply authors' "$here/LICENSE" || fail "LICENSE names no copyright holder"
# The changelog: compressed without a name or time stamp, its newest entry
# the package's version.
changelog="$root/usr/share/doc/quilbex-apply/changelog.gz"
[ "$(od -An -tu1 -j4 -N4 "$changelog" | tr -s ' ')" = " 0 0 0 0" ] || fail "the changelog's gzip has a time stamp"
gzip -dc "$changelog" >"$E2E_DIR/changelog"
[ "$(dpkg-parsechangelog -l "$E2E_DIR/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's newest entry is not version $version"

# The manual page is the one in docs/, and man formats it without a warning.
gzip -dc "$root/usr/share/man/man1/quilbex-apply.1.gz" | cmp -s - "$here/docs/quilbex-apply.1" ||
  fail "the packaged manual page differs from docs/quilbex-apply.1"
warnings=$(gzip -dc "$root/usr/share/man/man1/quilbex-apply.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
page=$(gzip -dc "$root/usr/share/man/man1/quilbex-apply.1.gz" | groff -man -Tutf8 2>/dev/null | sed 's/.\x08//g')
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" ENVIRONMENT FILES TERMINALS EXAMPLES AUTHORS COPYRIGHT "SEE ALSO"; do
  grep -q "^$section\$" <<<"$page" || fail "the manual page has no $section section"
done

# The unpacked program finds its window program: without a display, that
# one says so.
if [ -n "$window" ]; then
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$root/usr/bin/quilbex-apply" --window 2>&1) && status=0 || status=$?
  [ "$status" = 1 ] && [[ "$said" == *"no display for the window"* ]] ||
    fail "the unpacked program with --window: exit $status, said [$said]"
fi

# The unpacked program runs: the title, any key, the menu, Esc quits.
QBX_BIN="$root/usr/bin/quilbex-apply"
[ -x "$QBX_BIN" ] || fail "no executable $QBX_BIN"
start_app COLORTERM=truecolor
wait_for_picture
send Space
wait_for_text "view quilbex nfo"
send Escape
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "the packaged program ended with $EXIT_CODE"
normal_screen_text | grep -qF "Code by" || fail "no credits line after quitting"
check_restored
echo "package $(basename "$deb") checked"
