#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree a user gets:
# every file present, the links resolving, the desktop entry and AppStream data
# valid, the icons at every size, and both programs working from the install.
#   install_tree_test.sh BUILD_DIR SOURCE_DIR APPLICATION_FOLDER_PROBE
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
probe=$3
. "$source/tests/install/checks.sh"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
prefix=$(cache_value CMAKE_INSTALL_PREFIX)
system=$(cache_value VANTREL_SYSTEM_PREFIX)
[ -n "$prefix" ] && [ -n "$system" ] || { echo "no install prefixes in $build/CMakeCache.txt"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
if ! DESTDIR=$root cmake --install "$build" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
program=$root$prefix
# Major.minor.patch, as the package and the AppStream release spell it.
version=$("$build/bin/vantrel-batch" --version | sed -n 's/^vantrel-batch \(.*\) (built .*/\1/p')
share=$root$system/share

# --- The program folder -------------------------------------------------------
for file in vantrel vantrel-batch; do
  check "$file is an executable in the program folder" test -f "$program/$file" -a -x "$program/$file"
done
check "Storage.ini holds exactly #USER#" test "$(od -An -c "$program/Storage.ini" | tr -d ' \n')" = "#USER#"
check "the build tree has no Storage.ini" test ! -e "$build/bin/Storage.ini"
# Everything data/ holds, byte for byte, whatever other branches add to it.
if [ -d "$source/data" ]; then
  while IFS= read -r -d '' file; do
    relative=${file#"$source/data/"}
    check "data/$relative installed" cmp -s "$file" "$program/$relative"
  done < <(find "$source/data" -type f -print0)
fi
if [ -d "$build/bin/Languages/Flags" ]; then
  while IFS= read -r -d '' file; do
    relative=${file#"$build/bin/"}
    check "$relative installed" cmp -s "$file" "$program/$relative"
  done < <(find "$build/bin/Languages/Flags" -type f -print0)
fi

# A program of bin/ inside the DESTDIR tree: its absolute link followed into the tree.
in_tree() {
  local link=$root$system/bin/$1
  if [ -L "$link" ]; then echo "$root$(readlink "$link")"; else echo "$link"; fi
}

# --- Links in bin/ --------------------------------------------------------------
for file in vantrel vantrel-batch; do
  link=$root$system/bin/$file
  check "bin/$file links to $prefix/$file" test -L "$link" -a "$(readlink "$link")" = "$prefix/$file"
  check "bin/$file resolves to the installed program" test -f "$(in_tree "$file")" -a -x "$(in_tree "$file")"
done

# --- Desktop entry ------------------------------------------------------------------
desktop=$share/applications/vantrel.desktop
check "desktop-file-validate is clean" expect_silent desktop-file-validate "$desktop"
# What the menu and the file manager rely on, beyond the file's syntax.
for line in 'Name=Vantrel' 'GenericName=Batch Image Resizer' 'Exec=vantrel %F' 'Icon=vantrel' \
  'Categories=Graphics;2DGraphics;RasterGraphics;Qt;' \
  'MimeType=image/bmp;image/gif;image/png;image/jpeg;image/tiff;image/webp;image/avif;image/heif;image/heic;image/jxl;'; do
  check "desktop entry: $line" grep -qxF "$line" "$desktop"
done
check "desktop entry has a comment" grep -qE '^Comment=.+' "$desktop"
# The menu speaks the languages the window speaks.
for language in de fr; do
  for key in GenericName Comment; do
    check "desktop entry has $key[$language]" grep -qE "^$key\[$language\]=.+" "$desktop"
  done
done
check "desktop entry has keywords" grep -qE '^Keywords=.+' "$desktop"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
check "the Exec program ($exec_program) is in bin/" test -x "$(in_tree "$exec_program")"

# --- Icons ------------------------------------------------------------------------------
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
check "scalable icon $icon_name.svg" test -s "$share/icons/hicolor/scalable/apps/$icon_name.svg"
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$icon_name.png
  check "icon $size px is a $size x $size PNG" test "$(png_size "$png")" = "$size $size"
done

# --- AppStream ------------------------------------------------------------------------------
metainfo=$share/metainfo/io.github.vantrel.Vantrel.metainfo.xml
check "appstreamcli validate --no-net is clean" appstream_clean "$metainfo"
check "metainfo launches the installed desktop entry" \
  test -f "$share/applications/$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo") ; do
  check "metainfo provides $binary, installed in bin/" test -x "$(in_tree "$binary")"
done
check "metainfo provides both programs" test "$(grep -c '<binary>' "$metainfo")" = 2
check "metainfo releases name the project version" \
  grep -qF "<release version=\"$version\"" "$metainfo"

# --- Man pages and completion --------------------------------------------------------------
for page in vantrel vantrel-batch; do
  check "man page $page(1) installed and compressed" gzip -t "$share/man/man1/$page.1.gz"
  check "installed $page(1) is the source page" cmp -s <(gzip -dc "$share/man/man1/$page.1.gz") "$source/packaging/$page.1"
done
check "bash completion for vantrel-batch" bash -n "$share/bash-completion/completions/vantrel-batch"
check "doc/vantrel/changelog.gz names the project version" \
  grep -q "^vantrel ($version)" \
  <(gzip -dc "$share/doc/vantrel/changelog.gz")
check "licence statement in doc/vantrel/copyright" grep -q "^License: GPL-3.0-or-later" "$share/doc/vantrel/copyright"
check "the Slurm job-array script is installed, executable" test -x "$share/doc/vantrel/slurm/vantrel-array.sh"

# --- The programs, started through the links ------------------------------------------------
home=$work/home
mkdir -p "$home"
run_installed() { HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen "$@"; }
check "vantrel -test exits with 0" run_installed "$(in_tree vantrel)" -test
check "vantrel -test writes no settings" test -z "$(find "$home" "$program" -name Settings.ini)"
# The folder the programs find their files in, when started through the link,
# and where the installed Storage.ini sends the settings.
# (Within the DESTDIR tree, a relative link stands in for the absolute one.)
cp "$probe" "$program/application_folder_probe"
ln -s "$(realpath --relative-to="$root$system/bin" "$program")/application_folder_probe" \
  "$root$system/bin/application_folder_probe"
folders=$(cd / && HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DOCUMENTS_DIR= "$root$system/bin/application_folder_probe")
check "through the link, the application folder is the program folder" \
  test "$(printf '%s\n' "$folders" | sed -n 1p)" = "$(realpath "$program")/"
check "the installed Storage.ini keeps the settings in ~/.config/kelpo/Vantrel/" \
  test "$(printf '%s\n' "$folders" | sed -n 2p)" = "$home/.config/kelpo/Vantrel/"
rm "$program/application_folder_probe" "$root$system/bin/application_folder_probe"
images=$work/images
mkdir -p "$images"
cp "$source/tests/fixtures/jpeg/baseline.jpg" "$images/photo.jpg"
check "vantrel-batch resizes a file" run_installed "$(in_tree vantrel-batch)" --width 40 --height 30 --fit stretch \
  --format png "$images/photo.jpg"
check "the output is a 40 x 30 PNG beside the source" test "$(png_size "$images/Resized/photo.png")" = "40 30"

finish
