#!/usr/bin/env bash
# Keeps the man pages and the bash completion in step with the programs.
#   documentation_test.sh pages BIN_DIR SOURCE_DIR
#     the man pages render without warnings, vantrel-batch(1) names every option
#     of "vantrel-batch --help" in its OPTIONS section and no other there, and the
#     completion offers exactly those options and only values the program accepts
#   documentation_test.sh screenshots BIN_DIR SOURCE_DIR
#     every screenshot of the AppStream data is a PNG in the repository
#     (exit 77, skipped, while the main window's screenshot does not exist yet)
set -uo pipefail
mode=$1
bin=$(realpath "$2")
source=$(realpath "$3")
. "$source/tests/install/checks.sh"
packaging=$source/packaging

# The options named in a text: words beginning with - or -- after a blank, a
# comma or a parenthesis, up to a character that cannot be part of the name.
# -0 is the one option whose name is a digit.
options_in() { grep -oE '(^|[[:space:],(])(--?[a-zA-Z][a-zA-Z-]*|-0)' | sed 's/^[[:space:],(]*//' | sort -u; }
man_text() { groff -man -Tascii -P-c -P-b -P-o -P-u "$1" 2>/dev/null; }

if [ "$mode" = screenshots ]; then
  metainfo=$packaging/io.github.vantrel.Vantrel.metainfo.xml
  default=docs/screenshots/main-window.png
  if [ ! -f "$source/$default" ]; then
    echo "SKIPPED: $default is not in this tree yet (the main window adds it)"
    exit 77
  fi
  urls=$(sed -n 's:.*<image[^>]*>\(.*\)</image>.*:\1:p' "$metainfo")
  check "the metainfo has a screenshot" test -n "$urls"
  repository=https://github.com/vantrel/vantrel/raw/main/
  for url in $urls; do
    file=$source/${url#"$repository"}
    check "$url is a file of the repository" test "${url#"$repository"}" != "$url" -a -f "$file"
    check "$url is a PNG" test -n "$(png_size "$file")"
  done
  finish
fi

help=$("$bin/vantrel-batch" --help)
help_options=$(printf '%s\n' "$help" | options_in)
check "vantrel-batch --help names options" test "$(printf '%s\n' "$help_options" | wc -l)" -gt 10

for page in vantrel.1 vantrel-batch.1; do
  check "$page renders without warnings" expect_silent groff -man -Tascii -ww -z "$packaging/$page"
  # The version in the page footer follows the project's.
  version=$("$bin/vantrel-batch" --version | sed -n 's/^vantrel-batch \(.*\) (built .*/\1/p')
  check "$page is of version $version" grep -qE "^\.TH .*\"Vantrel $version\"" "$packaging/$page"
done

# The options of the OPTIONS section: the others may show commands of other programs
# (find, parallel, sbatch) with options of their own.
options_section() { awk '/^OPTIONS$/ { on = 1; next } /^[A-Z][A-Z ]*$/ { on = 0 } on'; }
page_options=$(man_text "$packaging/vantrel-batch.1" | options_section | options_in)
missing=$(comm -23 <(printf '%s\n' "$help_options") <(printf '%s\n' "$page_options"))
check "vantrel-batch(1) names every option of --help" test -z "$missing" || echo "      not in the page: $missing"
unknown=$(comm -13 <(printf '%s\n' "$help_options") <(printf '%s\n' "$page_options"))
check "vantrel-batch(1) names no option that --help lacks" test -z "$unknown" || echo "      not in --help: $unknown"
for option in -test --lang --LANG; do
  check "vantrel(1) names $option" grep -qE "(^|[[:space:],])$option([[:space:],]|$)" <(man_text "$packaging/vantrel.1")
done

# The completion, run as bash runs it on Tab: the words so far, the replies back.
completion=/usr/share/bash-completion/bash_completion
complete_words() {
  bash -c '. "$1" && . "$2" && shift 2 && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) &&
    COMP_LINE="$*" && COMP_POINT=${#COMP_LINE} && _vantrel_batch && printf "%s\n" "${COMPREPLY[@]}"' \
    complete "$completion" "$packaging/vantrel-batch.bash-completion" vantrel-batch "$@"
}
# Runs vantrel-batch with each value (one a line, escaped as completions are).
accepts_all() {
  local option=$1 value status=0
  while IFS= read -r value; do
    value=${value//\\ / }
    "$bin/vantrel-batch" --dry-run "$option" "$value" --save-settings /dev/null >/dev/null || status=1
  done <<<"$2"
  return $status
}
check "bash-completion is installed ($completion)" test -f "$completion"
if [ -f "$completion" ]; then
  offered=$(complete_words - | sort -u)
  check "the completion offers exactly the options of --help" test "$offered" = "$help_options" ||
    diff <(printf '%s\n' "$help_options") <(printf '%s\n' "$offered") | sed 's/^/      /'
  # Every value offered after an option is one the program takes.
  for option in --fit --format --quality --background; do
    values=$(complete_words "$option" '')
    check "the completion offers values for $option" test -n "$values"
    check "vantrel-batch accepts every value the completion offers for $option" accepts_all "$option" "$values"
  done
  check "the completion completes --recursive= with yes and no" \
    test "$(complete_words --recursive= | sort | tr '\n' ' ')" = "no yes "
fi

finish
