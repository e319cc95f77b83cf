# Helpers of the install checks: each check prints one line, and finish ends
# with 1 when any failed.
failures=0

# check DESCRIPTION COMMAND...: runs the command, its output shown only on failure.
check() {
  local description=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "ok    $description"
  else
    echo "FAIL  $description"
    [ -n "$output" ] && printf '%s\n' "$output" | sed 's/^/      /'
    failures=$((failures + 1))
    return 1
  fi
}

# Succeeds when the command exits with 0 and prints nothing (validators print
# their warnings and hints but still exit with 0).
expect_silent() {
  local output
  output=$("$@" 2>&1) || { printf '%s\n' "$output"; return 1; }
  [ -z "$output" ] || { printf '%s\n' "$output"; return 1; }
}

# AppStream validation with no error, warning or info; pedantic notes (such as the
# upper-case letters of the fixed id) do not count.
appstream_clean() {
  local output
  output=$(appstreamcli validate --no-net "$1" 2>&1) || { printf '%s\n' "$output"; return 1; }
  ! printf '%s\n' "$output" | grep -E '^[EWI]:'
}

# "WIDTH HEIGHT" of a PNG file, read from its header; empty when it is no PNG.
png_size() {
  [ -f "$1" ] || return 0
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
  local width height
  width=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  height=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  echo "$width $height"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
