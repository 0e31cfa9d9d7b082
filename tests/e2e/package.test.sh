# The Debian packages: cpack builds them from the build directory.
# quilbex-apply holds the programs in /usr/bin (quilbex-apply and
# quilbex-apply-call, stripped, built hardened), their manual pages, the
# copyright file, the changelog and the files for serving callers as
# examples, and depends on nothing of the window; quilbex-apply-window
# (where the build has the window program) holds the window program and its
# copyright file and changelog, depends on quilbex-apply of its own version
# and recommends console-data. Both have the control fields a Debian system
# needs; Debian's lintian finds nothing to say about them; the program
# unpacked alone says where to get the window, unpacked with the window
# program it finds it; and it runs in a terminal: the title, a key, the
# menu, Esc, exit code 0.
#   bash package.test.sh <path of quilbex-apply> <build directory>
source "$(dirname "$0")/lib.sh" "$@"
build=$(cd "${2:?build directory}" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog groff lintian readelf; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup --test installs it)"
done

# The window program, where the build has one, gets a package of its own;
# so does the web server with the page it serves, where the build has the
# server and the page is built.
window="$build/quilbex-apply-window"
[ -x "$window" ] || window=
web="$build/quilbex-apply-web-server"
page_dir=$(sed -n 's/^QBX_WEB_PAGE_DIR:PATH=//p' "$build/CMakeCache.txt")
[ -x "$web" ] && [ -f "$page_dir/quilbex-apply.wasm" ] || web=
call="$build/quilbex-apply-call"
[ -x "$call" ] || fail "no $call in the build"

out="$E2E_DIR/package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$E2E_DIR/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$E2E_DIR/cpack.log")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)
deb="$out/quilbex-apply_${version}_${arch}.deb"
window_deb=${window:+"$out/quilbex-apply-window_${version}_${arch}.deb"}
web_deb=${web:+"$out/quilbex-apply-web_${version}_${arch}.deb"}
made=$(cd "$out" && ls -- *.deb | sort)
[ "$made" = "$(printf '%s\n' "$(basename "$deb")" ${window_deb:+"$(basename "$window_deb")"} ${web_deb:+"$(basename "$web_deb")"} | sort)" ] ||
  fail "cpack made [$made]"

# Control fields.
field() { dpkg-deb -f "$1" "$2"; }
check_field() {
  [ "$(field "$1" "$2")" = "$3" ] || fail "$(basename "$1"): control field $2 is [$(field "$1" "$2")], expected [$3]"
}
# The package of every shared library a program names itself (as
# dpkg-shlibdeps reads them), not of those its libraries bring along.
lib_packages() {
  local program needed lib owner
  for program in "$@"; do
    needed=$(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
    for lib in $(ldd "$program" | awk -v needed="$needed" '
        BEGIN { n = split(needed, list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
        $2 == "=>" && $3 ~ /^\// && ($1 in want) { print $3 }'); do
      owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1) ||
        owner=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1) || true
      [ -n "$owner" ] || fail "no package owns $lib"
      echo "$owner"
    done
  done | sort -u
}
# check_depends DEB OTHERS PROGRAM...: Depends names exactly the packages
# of the programs' libraries (libc6 with a version), all of them installed
# here, and OTHERS, packages of this project.
check_depends() {
  local deb=$1 others=$2 depends names expected name
  shift 2
  depends=$(field "$deb" Depends)
  [[ "$depends" =~ (^|, )libc6\ \(\>=\ [0-9.]+\)(,|$) ]] || fail "$(basename "$deb"): Depends is [$depends], expected libc6 (>= version)"
  names=$(sed -e 's/([^)]*)//g' -e 's/[ |]//g' <<<"$depends" | tr ',' '\n' | sort -u)
  expected=$( (lib_packages "$@"; [ -z "$others" ] || echo "$others") | sort -u)
  [ "$names" = "$expected" ] || fail "$(basename "$deb"): Depends is [$depends]; the libraries and packages needed: [$(echo $expected)]"
  for name in $(comm -23 <(echo "$names") <(echo "$others")); do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
      fail "$(basename "$deb"): Depends names $name, which is not installed here"
  done
}
for d in "$deb" $window_deb $web_deb; do
  check_field "$d" Version "$version"
  check_field "$d" Architecture "$arch"
  check_field "$d" Maintainer "quilbex <apply@quilbex.example>"
  check_field "$d" Section misc
  check_field "$d" Priority optional
  description=$(field "$d" Description)
  [[ "${description%%$'\n'*}" == *quilbex* ]] || fail "$(basename "$d"): the description's summary is [${description%%$'\n'*}]"
  [ "$(wc -l <<<"$description")" -gt 2 ] || fail "$(basename "$d"): no long description: [$description]"
done
check_field "$deb" Package quilbex-apply
# A door server needs no display: nothing of SDL comes with the program.
[[ "$(field "$deb" Depends)" != *sdl* ]] || fail "quilbex-apply depends on SDL: [$(field "$deb" Depends)]"
check_depends "$deb" "" "$1" "$call"
suggests=$( (echo ${window:+quilbex-apply-window}; echo ${web:+quilbex-apply-web}) | grep . | paste -sd, | sed 's/,/, /g')
[ -z "$suggests" ] || check_field "$deb" Suggests "$suggests"
if [ -n "$web" ]; then
  check_field "$web_deb" Package quilbex-apply-web
  [[ "$(field "$web_deb" Depends)" =~ (^|, )quilbex-apply\ \(=\ $version\)(,|$) ]] ||
    fail "quilbex-apply-web's Depends [$(field "$web_deb" Depends)] lacks quilbex-apply (= $version)"
  check_depends "$web_deb" quilbex-apply "$web"
  # HTTP and TLS come with the web package alone.
  [[ "$(field "$deb" Depends)" != *microhttpd* && "$(field "$deb" Depends)" != *gnutls* ]] ||
    fail "quilbex-apply depends on an HTTP or TLS library: [$(field "$deb" Depends)]"
fi
if [ -n "$window" ]; then
  check_field "$window_deb" Package quilbex-apply-window
  check_field "$window_deb" Recommends console-data  # the window's font
  [[ "$(field "$window_deb" Depends)" =~ (^|, )quilbex-apply\ \(=\ $version\)(,|$) ]] ||
    fail "quilbex-apply-window's Depends [$(field "$window_deb" Depends)] lacks quilbex-apply (= $version)"
  check_depends "$window_deb" quilbex-apply "$window"
fi

# Contents: exactly these files; directories 0755, everything owned by root.
check_contents() {
  local deb=$1 files expected
  shift
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $NF }' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  [ "$files" = "$expected" ] || fail "$(basename "$deb"): files:
$files
expected:
$expected"
  dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -qv '^root/root$' && fail "files not owned by root: $(dpkg-deb -c "$deb")"
  dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' | grep -q . && fail "directories not 0755: $(dpkg-deb -c "$deb")"
  true
}
examples=()
for f in "$here"/docs/serve/*; do examples+=("-rw-r--r-- ./usr/share/doc/quilbex-apply/examples/$(basename "$f")"); done
check_contents "$deb" '-rwxr-xr-x ./usr/bin/quilbex-apply' '-rwxr-xr-x ./usr/bin/quilbex-apply-call' \
  '-rw-r--r-- ./usr/share/man/man1/quilbex-apply.1.gz' '-rw-r--r-- ./usr/share/man/man1/quilbex-apply-call.1.gz' \
  '-rw-r--r-- ./usr/share/doc/quilbex-apply/copyright' '-rw-r--r-- ./usr/share/doc/quilbex-apply/changelog.gz' \
  "${examples[@]}"
[ -z "$window" ] || check_contents "$window_deb" '-rwxr-xr-x ./usr/libexec/quilbex-apply/quilbex-apply-window' \
  '-rw-r--r-- ./usr/share/doc/quilbex-apply-window/copyright' '-rw-r--r-- ./usr/share/doc/quilbex-apply-window/changelog.gz'
[ -z "$web" ] || check_contents "$web_deb" '-rwxr-xr-x ./usr/libexec/quilbex-apply/quilbex-apply-web-server' \
  '-rw-r--r-- ./usr/share/quilbex-apply/web/index.html' '-rw-r--r-- ./usr/share/quilbex-apply/web/quilbex-apply.js' \
  '-rw-r--r-- ./usr/share/quilbex-apply/web/quilbex-apply.wasm' \
  '-rw-r--r-- ./usr/share/doc/quilbex-apply-web/copyright' '-rw-r--r-- ./usr/share/doc/quilbex-apply-web/changelog.gz'

# What follows holds for a release build; a sanitizer or debug build (the
# asan preset) has no hardening flags, so lintian rightly says so.
hardened=0
grep -qx 'QBX_HARDENED:INTERNAL=ON' "$build/CMakeCache.txt" && hardened=1
[ $hardened = 1 ] || echo "not a hardened release build: no lintian or hardening checks" >&2

# lintian, Debian's package checker, with every tag shown (info,
# pedantic and experimental too): nothing to say. A tag that may stay goes
# into this list as "tag: the reason it stays".
lintian_allowed=(
  "package-contains-documentation-outside-usr-share-doc: the web package's index.html is the page the server serves"
)
# (Exit status 2: lintian itself failed.)
if [ $hardened = 1 ]; then
  rc=0
  lintian_out=$(lintian --display-info --pedantic --display-experimental "$deb" $window_deb $web_deb 2>&1) || rc=$?
  [ "$rc" -lt 2 ] || fail "lintian did not run (exit status $rc): $lintian_out"
  unexpected=$(grep -E '^[A-Z]: ' <<<"$lintian_out" || true)
  for entry in "${lintian_allowed[@]}"; do
    unexpected=$(grep -vwF -- "${entry%%:*}" <<<"$unexpected" || true)
  done
  [ -z "$unexpected" ] || fail "lintian: $unexpected"
fi

# The main package unpacked alone, then with the window package beside it.
root="$E2E_DIR/root"
dpkg-deb -x "$deb" "$root"

# The programs are stripped and built with Debian's hardening: a
# position-independent executable, relocations read-only and bound at
# start, the stack protector and the checked (fortified) C library calls.
program="$root/usr/bin/quilbex-apply"
check_program() {
  readelf -SW "$1" | grep -qE '\.symtab|\.comment' && fail "$1 is not stripped: $(readelf -SW "$1")"
  [ $hardened = 1 ] || return 0
  readelf -h "$1" | grep -qE 'Type:[[:space:]]+DYN' || fail "$1: not a position-independent executable"
  readelf -lW "$1" | grep -q GNU_RELRO || fail "$1: no read-only relocations (-z relro)"
  readelf -dW "$1" | grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' || fail "$1: relocations not bound at start (-z now)"
  local dynsyms
  dynsyms=$(readelf --dyn-syms -W "$1")
  grep -q '__stack_chk_fail' <<<"$dynsyms" || fail "$1: no stack protector"
  grep -qE '__[a-z_]+_chk@' <<<"$dynsyms" || fail "$1: no fortified C library calls"
}
check_program "$program"
check_program "$root/usr/bin/quilbex-apply-call"
[ "$("$root/usr/bin/quilbex-apply-call" --version)" = "quilbex-apply-call $version" ] || fail "quilbex-apply-call --version"

# The files for serving callers, as they are in docs/serve.
diff -r "$here/docs/serve" "$root/usr/share/doc/quilbex-apply/examples" >&2 || fail "the examples differ from docs/serve"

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

# The manual pages are the ones in docs/, and man formats them without a
# warning.
for name in quilbex-apply quilbex-apply-call; do
  gz="$root/usr/share/man/man1/$name.1.gz"
  gzip -dc "$gz" | cmp -s - "$here/docs/$name.1" || fail "the packaged manual page differs from docs/$name.1"
  warnings=$(gzip -dc "$gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page $name(1) has warnings: $warnings"
done
page=$(gzip -dc "$root/usr/share/man/man1/quilbex-apply.1.gz" | groff -man -Tutf8 2>/dev/null | sed 's/.\x08//g')
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" ENVIRONMENT FILES TERMINALS EXAMPLES AUTHORS COPYRIGHT "SEE ALSO"; do
  grep -q "^$section\$" <<<"$page" || fail "the manual page has no $section section"
done

# The unpacked program finds its window program. Alone, it names the
# package to install; with the window package unpacked beside it, the window
# program starts and, without a display, says so.
if [ -n "$window" ]; then
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" --window 2>&1) && status=0 || status=$?
  [ "$status" = 1 ] && [[ "$said" == *"/usr/libexec/quilbex-apply/quilbex-apply-window is not installed"*"quilbex-apply-window"* ]] ||
    fail "the program unpacked without its window package, with --window: exit $status, said [$said]"
  dpkg-deb -x "$window_deb" "$root"
  check_program "$root/usr/libexec/quilbex-apply/quilbex-apply-window"
  cmp -s "$root/usr/share/doc/quilbex-apply-window/copyright" "$copyright" || fail "the window package's copyright file differs"
  cmp -s "$root/usr/share/doc/quilbex-apply-window/changelog.gz" "$changelog" || fail "the window package's changelog differs"
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" --window 2>&1) && status=0 || status=$?
  [ "$status" = 1 ] && [[ "$said" == *"no display for the window"* ]] ||
    fail "the unpacked program with --window: exit $status, said [$said]"
fi

# The unpacked program finds its web server and the page. Alone, it names
# the package to install; with the web package unpacked beside it, the
# server serves the installed page and takes an application into an inbox.
if [ -n "$web" ]; then
  inbox="$E2E_DIR/inbox"
  mkdir -p "$inbox"
  said=$("$program" --serve-web 127.0.0.1:0 --inbox "$inbox" 2>&1) && status=0 || status=$?
  [ "$status" = 1 ] && [[ "$said" == *"/usr/libexec/quilbex-apply/quilbex-apply-web-server is not installed"*"quilbex-apply-web"* ]] ||
    fail "the program unpacked without its web package, with --serve-web: exit $status, said [$said]"
  dpkg-deb -x "$web_deb" "$root"
  check_program "$root/usr/libexec/quilbex-apply/quilbex-apply-web-server"
  cmp -s "$root/usr/share/doc/quilbex-apply-web/changelog.gz" "$changelog" || fail "the web package's changelog differs"
  grep -qx 'License: GPL-2' "$root/usr/share/doc/quilbex-apply-web/copyright" ||
    fail "the web package's copyright file does not name the font's licence"
  for f in index.html quilbex-apply.js quilbex-apply.wasm; do
    cmp -s "$root/usr/share/quilbex-apply/web/$f" "$page_dir/$f" || fail "the packaged $f differs from the built page's"
  done
  /usr/bin/python3 - "$program" "$inbox" "$root/usr/share/quilbex-apply/web" <<'PY' || fail "the unpacked web server"
import http.client, json, os, subprocess, sys
program, inbox, page = sys.argv[1:]
proc = subprocess.Popen([program, "--serve-web", "127.0.0.1:0", "--inbox", inbox], stderr=subprocess.PIPE)
try:
    first = proc.stderr.readline().decode()
    assert "serving the page from " + page + " on http://127.0.0.1:" in first, first
    port = int(first.split("127.0.0.1:")[1].split("/")[0])
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.request("GET", "/")
    r = c.getresponse()
    assert r.status == 200 and r.read() == open(page + "/index.html", "rb").read()
    c.close()
    labels = ("handle", "real name", "age", "street address", "city, country", "phone number", "e-mail", "homepage",
              "boardname", "node 1 :", "node 2 :", "node 3 :", "max speed", "years online", "nr of users",
              "nr of calls/day")
    answers = {label: "" for label in labels}
    answers["handle"] = "pkg"
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.request("POST", "/applications", json.dumps({"form": "board", "answers": answers}),
              {"Content-Type": "application/json"})
    r = c.getresponse()
    assert r.status == 201, (r.status, r.read())
    proc.terminate()
    assert proc.wait(timeout=30) == 0
finally:
    if proc.poll() is None:
        proc.kill()
(d,) = os.listdir(inbox)
assert os.listdir(os.path.join(inbox, d)) == ["pkg.QBX"]
PY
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
