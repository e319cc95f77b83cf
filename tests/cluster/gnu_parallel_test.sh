#!/usr/bin/env bash
# vantrel-batch under GNU parallel, as its manual page shows it: the files of a find -print0
# list handed out to processes of one job each, and one --shard per process through
# --sshlogin (":" is this machine, so no SSH is needed). Every output is written once and
# the processes' reports together record every file once.
#   gnu_parallel_test.sh BIN_DIR
set -uo pipefail
bin=$(realpath "$1")
python=/usr/bin/python3  # Debian's, where python3-pil is installed
command -v parallel >/dev/null || { echo "SKIPPED: GNU parallel is missing (Debian package parallel)"; exit 77; }

work=$(mktemp -d /tmp/vantrel-parallel.XXXXXX) || exit 1
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
export HOME=$work PARALLEL_HOME=$work/.parallel  # parallel keeps its notes there
mkdir -p "$work/in"
files=30
"$python" - "$work/in" "$files" <<'PY' || exit 1
import os, sys
from PIL import Image
folder, count = sys.argv[1].encode(), int(sys.argv[2])
for i in range(count):
    # Blanks, a line end and a byte that is not UTF-8: only a NUL-separated list carries them.
    name = [b"photo %d.png", b"line\nend %d.png", b"bad\xff %d.png"][i % 3] % i
    Image.new("RGB", (20 + i, 10), (i * 8, 0, 0)).save(os.path.join(folder, name), format="PNG")
PY

# check_reports DESCRIPTION REPORT...: each source exactly once over the reports, all processed.
check_reports() {
  local description=$1
  shift
  if "$python" - "$files" "$@" <<'PY'; then
import base64, collections, json, sys
files, paths = int(sys.argv[1]), sys.argv[2:]
sources = collections.Counter()
total = 0
for path in paths:
    lines = [json.loads(line) for line in open(path, encoding="utf-8")]
    assert lines[-1]["type"] == "summary", path
    total += lines[-1]["total"]
    for line in lines[:-1]:
        assert line["result"] == "processed", line
        exact = base64.b64decode(line["source_base64"]) if "source_base64" in line else line["source"].encode()
        sources[exact] += 1
assert len(sources) == files and set(sources.values()) == {1}, sources
assert total == files, total
PY
    echo "ok    $description"
  else
    echo "FAIL  $description"
    exit 1
  fi
}

# The list, handed out: several processes of one job each, each with a report of its own.
find "$work/in" -type f -print0 |
  timeout 60 parallel --will-cite -0 -X -j 3 "$bin/vantrel-batch" --jobs 1 --width 8 --height 8 \
    --pattern "$work/out/%FILE%" --report "$work/list-{#}.jsonl" {} >"$work/list.out" 2>&1 ||
  { cat "$work/list.out"; echo "FAIL  parallel -0 -X"; exit 1; }
reports=("$work"/list-*.jsonl)
[ ${#reports[@]} -ge 2 ] || { echo "FAIL  parallel ran ${#reports[@]} process(es), several expected"; exit 1; }
[ "$(find "$work/out" -type f -printf . | wc -c)" -eq $files ] || { echo "FAIL  not $files outputs"; exit 1; }
check_reports "parallel -0 -X -j 3 over a find -print0 list: ${#reports[@]} processes, every file once" "${reports[@]}"

# One shard per process, through --sshlogin.
rm -rf "$work/out"
timeout 60 parallel --will-cite --sshlogin : "$bin/vantrel-batch" --shard {}/3 --width 8 --height 8 \
  --pattern "$work/out/%FILE%" --report "$work/shard-{}.jsonl" "$work/in" ::: 0 1 2 >"$work/shard.out" 2>&1 ||
  { cat "$work/shard.out"; echo "FAIL  parallel --sshlogin with --shard"; exit 1; }
[ "$(find "$work/out" -type f -printf . | wc -c)" -eq $files ] || { echo "FAIL  not $files outputs"; exit 1; }
check_reports "parallel --sshlogin : with --shard {}/3: every file once" "$work"/shard-{0,1,2}.jsonl
