#!/usr/bin/env bash
# Several outputs of each file from one decode (figures in bench/README.md): three sizes of
# four 4000x3000 photos in one run of vantrel-batch, against the largest size alone and
# against three runs of one size each, on one core. Checks that each output of the one run
# is byte for byte the output of its own run. Needs a Release build with
# -DVANTREL_BUILD_BENCHMARKS=ON and GNU time (/usr/bin/time).
#
#   bench/measure_outputs.sh [BUILD_FOLDER] [WORK_FOLDER]
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-/tmp/vantrel-outputs}
batch=$build/bin/vantrel-batch
core=${CORE:-2}
turns=${TURNS:-5}
mkdir -p "$work"/{in,together,alone}

echo "== $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), core $core, load $(cut -d' ' -f1-3 /proc/loadavg)"
[[ -f $work/in/photo1.jpg ]] || {
  "$build/bench/jpeg_roundtrip_baseline" --generate "$work/in/photo1.jpg" 4000 3000 90
  for i in 2 3 4; do cp "$work/in/photo1.jpg" "$work/in/photo$i.jpg"; done
}
sizes=(2400x2400 1200x1200 600x600)
one() { taskset -c "$core" "$batch" -j1 --overwrite --quality 9 "$@" "$work"/in/photo{1,2,3,4}.jpg >/dev/null; }
# Median elapsed seconds, median CPU seconds (user + system: what the run itself used of the
# core, less swayed by other work on a shared machine) and largest peak RSS (MB) of a command
# over the turns.
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
measure() {
  local times=() cpus=() peak=0
  for _ in $(seq "$turns"); do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@"
    read -r seconds user system kb <"$work/time.txt"
    times+=("$seconds")
    cpus+=("$(echo "$user + $system" | bc -l)")
    ((kb > peak)) && peak=$kb
  done
  printf '%6.3f s (cpu %6.3f s) %7.1f MB' "$(printf '%s\n' "${times[@]}" | median)" \
    "$(printf '%s\n' "${cpus[@]}" | median)" "$(echo "$peak / 1024" | bc -l)"
}
largest() { one --size "${sizes[0]}" --pattern "$work/alone/%FILE%-%TWIDTH%"; }
separate() { for size in "${sizes[@]}"; do one --size "$size" --pattern "$work/alone/%FILE%-%TWIDTH%"; done; }
together() { one --size "${sizes[0]}" --size "${sizes[1]}" --size "${sizes[2]}" --pattern "$work/together/%FILE%-%TWIDTH%"; }
export -f one largest separate together
export batch core work
sizes_text="${sizes[*]}"
echo "largest size alone (${sizes[0]})   $(measure bash -c "sizes=($sizes_text); $(declare -f one largest); largest")"
echo "three runs, one size each        $(measure bash -c "sizes=($sizes_text); $(declare -f one separate); separate")"
echo "one run of three sizes           $(measure bash -c "sizes=($sizes_text); $(declare -f one together); together")"
same=0 differ=0
for file in "$work"/alone/*; do
  if cmp -s "$file" "$work/together/${file##*/}"; then same=$((same + 1)); else differ=$((differ + 1)); fi
done
echo "outputs byte for byte as their own run: $same of $((same + differ))"
