#!/usr/bin/env bash
# Measures a batch of large photos resized to fit 800x600 as JPEG against libjpeg-turbo
# alone (jpeg_roundtrip_baseline), by wall clock (hyperfine, back to back) and by
# instruction count (callgrind, one file). Needs a Release build with
# -DVANTREL_BUILD_BENCHMARKS=ON, hyperfine and valgrind.
#
#   bench/measure_batch.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# With OTHER_BUILD=FOLDER (say, a build of main) it then runs both builds and the
# baseline in turns, ROUNDS times, and prints medians: on a shared machine whose speed
# drifts, turns compare better than hyperfine's one command after the other.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-/tmp/vantrel-measure}
copies=${COPIES:-8}
runs=${RUNS:-15}
core=${CORE:-2}  # the single-core runs are pinned here

baseline=${BASELINE:-$build/bench/jpeg_roundtrip_baseline}
batch=$build/bin/vantrel-batch
mkdir -p "$work/in" "$work/bare" "$work/out"
[[ -f $work/photo.jpg ]] || "$baseline" --generate "$work/photo.jpg" 6000 4000 90
for i in $(seq 1 "$copies"); do cp "$work/photo.jpg" "$work/in/photo$i.jpg"; done
files=$(ls "$work"/in/*.jpg | tr '\n' ' ')
options="--width 800 --height 600 --format jpg --quality 9 --overwrite --pattern $work/out/%FILE%"

echo "== $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), load $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N -w 2 -r "$runs" --export-json "$work/single-core.json" \
  -n "bare, 1 core" "taskset -c $core $baseline $work/bare $files" \
  -n "vantrel-batch -j1, 1 core" "taskset -c $core $batch $options -j1 $files"
hyperfine -N -w 2 -r "$runs" --export-json "$work/all-cores.json" \
  -n "bare, $copies files at once" "$baseline -j$copies $work/bare $files" \
  -n "vantrel-batch -j1" "$batch $options -j1 $files" \
  -n "vantrel-batch, default jobs" "$batch $options $files"
python3 - "$work" <<'EOF'
import json, statistics, sys
for name in ("single-core", "all-cores"):
    results = json.load(open(f"{sys.argv[1]}/{name}.json"))["results"]
    base = statistics.median(results[0]["times"])
    for r in results:
        m = statistics.median(r["times"])
        print(f"{name:12} {r['command']:45} median {m:.3f} s  ratio {m / base:.3f}")
EOF

one=$work/in/photo1.jpg
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*Collected : //p'
}
bare=$(count "$baseline" "$work/bare" "$one")
vantrel=$(count "$batch" $options -j1 "$one")
python3 -c "print(f'instructions, one file: bare {$bare:,}  vantrel-batch -j1 {$vantrel:,}  ratio {$vantrel / $bare:.3f}')"

[[ -n ${OTHER_BUILD:-} ]] || exit 0
other=$(realpath "$OTHER_BUILD")/bin/vantrel-batch
log=$work/turns.txt
: >"$log"
for round in $(seq 1 "${ROUNDS:-11}"); do
  /usr/bin/time -f "1-core bare %e" -a -o "$log" taskset -c "$core" "$baseline" "$work/bare" $files
  /usr/bin/time -f "1-core other-j1 %e" -a -o "$log" taskset -c "$core" "$other" $options -j1 $files >/dev/null
  /usr/bin/time -f "1-core this-j1 %e" -a -o "$log" taskset -c "$core" "$batch" $options -j1 $files >/dev/null
  /usr/bin/time -f "all bare-j$copies %e" -a -o "$log" "$baseline" -j"$copies" "$work/bare" $files
  /usr/bin/time -f "all other-default %e" -a -o "$log" "$other" $options $files >/dev/null
  /usr/bin/time -f "all this-default %e" -a -o "$log" "$batch" $options $files >/dev/null
done
python3 - "$log" <<'EOF'
import collections, statistics, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    scope, name, seconds = line.split()
    times[scope, name].append(float(seconds))
for (scope, name), values in times.items():
    bare = next(v for (s, n), v in times.items() if s == scope and n.startswith("bare"))
    m = statistics.median(values)
    print(f"{scope:7} {name:15} median {m:.3f} s  ratio {m / statistics.median(bare):.3f}  ({len(values)} turns)")
EOF
