#!/bin/bash
# What a maximum file size costs: vantrel-batch on a set of photos with and without
# --max-size, in turns (each turn runs both back to back), one core and all cores; the
# medians of the wall-clock times, their ratio, and the outputs' sizes and qualities.
#   bench/measure_max_size.sh BUILD_DIR WORK_DIR [TURNS] [FORMAT] [MAX_SIZE]
set -euo pipefail
build=$1 work=$2 turns=${3:-7} format=${4:-jpg} max=${5:-200K}
batch=$build/bin/vantrel-batch
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/in"
if [ ! -f "$work/in/photo8.jpg" ]; then
  # The help's synthetic landscape at a camera's size, as JPEGs of quality 95.
  /usr/bin/python3 "$here/../tools/sample-picture.py" "$work/sample.png" 4000 3000
  for i in 1 2 3 4 5 6 7 8; do
    "$batch" --width 100 --height 100 --percent --format jpg --jpeg-quality $((90 + i % 6)) --overwrite \
      --pattern "$work/in/photo$i" "$work/sample.png" >/dev/null
  done
fi
run() {  # label, extra arguments...
  local label=$1; shift
  local start end
  rm -rf "$work/out"
  start=$(date +%s.%N)
  "${pin[@]}" "$batch" --width 1600 --height 1200 --format "$format" --overwrite --pattern "$work/out/%FILE%" "$@" \
    "$work"/in/photo*.jpg >/dev/null
  end=$(date +%s.%N)
  echo "$label $(echo "$end - $start" | bc)"
}
pin=()
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for cores in one all; do
  pin=(env) jobs=()
  if [ $cores = one ]; then pin=(taskset -c 2); jobs=(-j1); fi
  : >"$work/times-$cores"
  for ((t = 0; t < turns; t++)); do
    run plain "${jobs[@]}" >>"$work/times-$cores"
    run max "${jobs[@]}" --max-size "$max" >>"$work/times-$cores"
  done
  plain=$(grep '^plain' "$work/times-$cores" | cut -d' ' -f2 | median)
  limited=$(grep '^max' "$work/times-$cores" | cut -d' ' -f2 | median)
  echo "$cores core(s): plain $plain s, --max-size $max $limited s, ratio $(echo "scale=2; $limited / $plain" | bc)"
done
rm -rf "$work/out"
"$build/bin/vantrel-batch" --width 1600 --height 1200 --format "$format" --overwrite --pattern "$work/out/%FILE%" \
  --max-size "$max" --report - "$work"/in/photo*.jpg 2>/dev/null |
  /usr/bin/python3 -c 'import json, sys
for line in sys.stdin:
    r = json.loads(line)
    if r["type"] == "file":
        print(r["source"].split("/")[-1], r["output_bytes"], "bytes, quality", r["quality"], "tries", r["tries"],
              "size", r["output_width"], "x", r["output_height"])'
