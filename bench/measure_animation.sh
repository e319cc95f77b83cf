#!/usr/bin/env bash
# An animated GIF resized frame by frame: vantrel-batch against Pillow doing the same work
# (every frame resized with Lanczos, saved as one animated GIF), on one core, by wall
# clock: ROUNDS turns of both commands back to back, medians printed, and each side's
# peak memory (GNU time's maximum resident set).
#
#   bench/measure_animation.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# The animation: bench/animation/make_animation.py, 60 frames of 480x320; both sides write
# 240x160. Pillow's time includes the Python interpreter's start (about 40 ms here).
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-/dev/shm/vantrel-animation}
rounds=${ROUNDS:-11}
core=${CORE:-3}
here=$(dirname "$(realpath "$0")")
python=/usr/bin/python3

mkdir -p "$work/out"
[[ -f $work/anim.gif ]] || "$python" "$here/animation/make_animation.py" "$work/anim.gif"
vantrel=(taskset -c "$core" "$build/bin/vantrel-batch" -j1 --width 240 --height 160 --format gif --overwrite
  --pattern "$work/out/%FILE%" "$work/anim.gif")
pillow=(taskset -c "$core" "$python" "$here/animation/pillow_resize.py" "$work/anim.gif" "$work/pillow.gif")

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
v=() p=()
for _ in $(seq "$rounds"); do
  v+=("$(seconds "${vantrel[@]}")")
  p+=("$(seconds "${pillow[@]}")")
done
vm=$(printf '%s\n' "${v[@]}" | median)
pm=$(printf '%s\n' "${p[@]}" | median)
echo "vantrel-batch: $vm s   Pillow: $pm s   ratio: $(echo "scale=2; $vm / $pm" | bc)"
/usr/bin/time -f "vantrel-batch peak: %M KB" "${vantrel[@]}" >/dev/null
/usr/bin/time -f "Pillow peak: %M KB" "${pillow[@]}" >/dev/null
ls -l "$work/out/anim.gif" "$work/pillow.gif"
