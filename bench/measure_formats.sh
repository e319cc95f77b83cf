#!/usr/bin/env bash
# WebP and AVIF output of a photo set: vantrel-batch against the formats' bare encoders
# (cwebp -q 90, and avifenc with the settings libheif gives aom at quality 90), side by side
# in one run, by wall clock: ROUNDS turns of each command back to back, medians printed.
# Needs a Release build with -DVANTREL_BUILD_BENCHMARKS=ON (for the photo generator) and
# the packages webp and libavif-bin.
#
#   bench/measure_formats.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# The photo set: COPIES PNG photos of 1600 x 1067 made from jpeg_roundtrip_baseline's
# photo-like picture. Both sides read the PNGs and encode them at their size, so the
# comparison is of the encoders' work and what each program adds around it (Vantrel: its
# PNG decode, the pixel hand-over, the atomic writer). The work folder is best on tmpfs
# (/dev/shm), where Vantrel's fsync before each rename costs nothing and the bare tools
# write without one.
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-/dev/shm/vantrel-formats}
copies=${COPIES:-8}
rounds=${ROUNDS:-5}
core=${CORE:-2}  # every command runs pinned to this core (aom still starts its 4 threads)

batch=$build/bin/vantrel-batch
mkdir -p "$work/in" "$work/bare" "$work/out"
if [[ ! -f $work/in/photo1.png ]]; then
  "$build/bench/jpeg_roundtrip_baseline" --generate "$work/photo.jpg" 6000 4000 90
  "$batch" --width 1600 --height 1200 --format png --overwrite --pattern "$work/in/photo1" "$work/photo.jpg" >/dev/null
fi
rm -f "$work"/in/photo[2-9]*.png
for i in $(seq 2 "$copies"); do cp "$work/in/photo1.png" "$work/in/photo$i.png"; done
files=$(ls "$work"/in/*.png | tr '\n' ' ')
# 100 % of each picture: nothing is resampled, every file is encoded at the output format.
vantrel="taskset -c $core $batch --width 100 --height 100 --percent --quality 9 -j1 --overwrite --pattern $work/out/%FILE%"

run_cwebp() { for f in $files; do taskset -c "$core" cwebp -quiet -q 90 "$f" -o "$work/bare/$(basename "$f" .png).webp"; done; }
# libheif 1.15's aom plugin at quality 90: end-usage q, cq-level (100 - 90) * 63 / 100 rounded = 6,
# quantizers 0..63, speed 6, tune ssim, 4 threads, 4:2:0.
run_avifenc() {
  for f in $files; do
    taskset -c "$core" avifenc -s 6 -j 4 -y 420 --min 0 --max 63 -a end-usage=q -a cq-level=6 -a tune=ssim \
      "$f" "$work/bare/$(basename "$f" .png).avif" >/dev/null
  done
}

milliseconds() {  # wall clock of a command
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

echo "== $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== $(ls "$work"/in/*.png | wc -l) photos of $(python3 -c "import struct;d=open('$work/in/photo1.png','rb').read(24);print('%dx%d'%struct.unpack('>II',d[16:24]))")"
log=$work/turns.txt
: >"$log"
run_cwebp && run_avifenc && $vantrel --format webp $files >/dev/null && $vantrel --format avif $files >/dev/null  # warm-up
for round in $(seq 1 "$rounds"); do
  echo "cwebp $(milliseconds run_cwebp)" >>"$log"
  echo "vantrel-webp $(milliseconds $vantrel --format webp $files)" >>"$log"
  echo "avifenc $(milliseconds run_avifenc)" >>"$log"
  echo "vantrel-avif $(milliseconds $vantrel --format avif $files)" >>"$log"
done
python3 - "$log" "$work" <<'EOF'
import collections, glob, os, statistics, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, value = line.split()
    times[name].append(float(value) / 1000)
def size(pattern):
    return sum(os.path.getsize(p) for p in glob.glob(os.path.join(sys.argv[2], pattern)))
for bare, ours, ext in (("cwebp", "vantrel-webp", "webp"), ("avifenc", "vantrel-avif", "avif")):
    b, o = statistics.median(times[bare]), statistics.median(times[ours])
    print(f"{ext}: {bare} {b:.3f} s ({size('bare/*.' + ext)} bytes)  vantrel-batch {o:.3f} s "
          f"({size('out/*.' + ext)} bytes)  ratio {o / b:.2f}")
EOF
