#!/usr/bin/env bash
# Builds the Debian package with ./dev package, installs it with apt-get as a user
# would, runs both programs from /usr/bin, purges it and checks that nothing it
# installed is left. It changes the system, so it runs only as root (.ci/run
# starts it after ./dev test) and is skipped with a reason otherwise.
set -uo pipefail
source=$(realpath "$(dirname "$0")/../..")
. "$source/tests/install/checks.sh"

skip() {
  echo "SKIPPED: package test: $1"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "it installs a package system-wide and needs root"
command -v apt-get >/dev/null || skip "no apt-get on this system"
if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q 'ok installed'; then
  skip "a vantrel package is installed already; it is left as it is"
fi

"$source/dev" package || { echo "FAIL: ./dev package"; exit 1; }
tree=${VANTREL_PACKAGE_TREE:-build}
deb=$(ls "$source/$tree"/vantrel_*_amd64.deb 2>/dev/null | head -1)
check "./dev package made a .deb in $tree/" test -n "$deb" -a -f "$deb"
[ -n "$deb" ] && [ -f "$deb" ] || finish

work=$(mktemp -d)
cleanup() {
  # Never leave the package behind when a check stops half-way.
  if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q 'ok installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vantrel >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- The control data ---------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
check "section graphics" test "$(field Section)" = graphics
check "a maintainer with an address" grep -qE '^.+ <[^>]+@[^>]+>$' <(field Maintainer)
check "a description" test -n "$(field Description | sed -n 2p)"
# Every output format that vantrel-batch --format takes, by the name people know it by.
format_names() {
  "$1" --help | sed -n 's/^  --format FORMAT *//p' | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v -e '^original$' -e '^$' |
    while read -r format; do
      case $format in
        jpg) echo JPEG ;; tif) echo TIFF ;; webp) echo WebP ;; heic) echo HEIF ;; jxl) echo "JPEG XL" ;;
        *) echo "${format^^}" ;;
      esac
    done
}
check "the recommendations hold xdg-utils (the opener of Help and of the links)" grep -qw xdg-utils <(field Recommends)
# Exactly the packages of the libraries the programs link (dpkg-shlibdeps found
# them) and of the Qt plugins the window loads: none is a -dev package, none is missing.
dependencies=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
dpkg-deb -x "$deb" "$work/extract"
while read -r name; do
  check "the description names the output format $name" grep -qF "$name" <(field Description)
done < <(format_names "$work/extract/opt/vantrel/vantrel-batch")
needed_files() {
  local program library path
  for program in "$work/extract/opt/vantrel/vantrel" "$work/extract/opt/vantrel/vantrel-batch"; do
    for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(ldconfig -p | awk -v name="$library" '$1 == name && /x86-64/ {print $NF; exit}')
      [ -n "$path" ] || { echo "unresolved-$library"; continue; }
      dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null ||
        dpkg -S "/usr$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null || echo "unowned-$library:"
    done
  done
  # The SVG icon engine: the window's icons are SVG.
  dpkg -S "$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/iconengines/libqsvgicon.so"
}
needed_packages() { needed_files | sed 's/:.*//; s/:amd64$//' | sort -u; }
check "Depends ($(echo $dependencies)) are the packages of the linked libraries and the icon plugin" \
  test "$dependencies" = "$(needed_packages)"

# --- Install as a user does --------------------------------------------------------------
# What of the package's tree exists before (/usr, /usr/bin ...) may stay after the purge.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$work/contents"
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/contents" >"$work/existed"
check "apt-get would install nothing but vantrel here" \
  test "$(apt-get install -s "$deb" 2>/dev/null | sed -n 's/^Inst \([^ ]*\).*/\1/p')" = vantrel
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
  cat "$work/apt.log"
  check "apt-get install ./$(basename "$deb")" false
  finish
fi
check "apt-get install ./$(basename "$deb")" true
home=$work/home
mkdir -p "$home"
check "vantrel -test from /usr/bin exits with 0" env HOME="$home" QT_QPA_PLATFORM=offscreen /usr/bin/vantrel -test
check "vantrel-batch --version from /usr/bin is the package's" grep -qF "vantrel-batch $(field Version | sed 's/~beta$/ Beta/') (built" <(/usr/bin/vantrel-batch --version)
check "the program folder holds Storage.ini" test -f /opt/vantrel/Storage.ini
if command -v man >/dev/null; then
  check "man finds vantrel-batch(1)" test "$(man -w vantrel-batch)" = /usr/share/man/man1/vantrel-batch.1.gz
fi
# desktop-file-utils' trigger registers the entry for its image types, which is
# how file managers offer the program in "Open With".
mime_cache=/usr/share/applications/mimeinfo.cache
if command -v update-desktop-database >/dev/null; then
  check "image/jpeg files open with vantrel.desktop" grep -qE '^image/jpeg=(.*;)?vantrel\.desktop;' "$mime_cache"
fi
dpkg -L vantrel >"$work/files"
cat "$work/contents" >>"$work/files"

# --- Purge: nothing of it is left -----------------------------------------------------------
check "apt-get purge vantrel" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq vantrel
check "dpkg no longer knows vantrel" test -z "$(dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep installed)"
left=""
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  grep -qxF "$path" "$work/existed" && continue
  left="$left $path"
done < <(sort -u "$work/files")
check "nothing the package installed is left" test -z "$left" || echo "      left:$left"
check "/opt/vantrel is gone" test ! -e /opt/vantrel
if command -v update-desktop-database >/dev/null; then
  check "no image type opens with vantrel.desktop any more" test -z "$(grep -s vantrel.desktop "$mime_cache")"
fi

finish
