#!/usr/bin/env bash
# Memory and parallel efficiency of vantrel-batch, side by side in one run (figures in
# bench/README.md). Needs a Release build with -DVANTREL_BUILD_BENCHMARKS=ON, python3 and
# GNU time (/usr/bin/time).
#
#   bench/measure_memory.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# With OTHER_BUILD=FOLDER (a build that decodes every picture whole, say an older main) the
# large-PNG and GIF cases also run that build, for the figures before and after.
#
#  1. peak RSS and time of one 16384x16384 16-bit PNG (2.4 MB) to fit 800x600
#  2. six 35-byte GIFs declaring a 16383x16383 screen, -j 6, under --memory 2G
#  3. 96 photo-sized JPEGs with --jobs at all cores, against as many single-job processes
#     over the same split (each process its share of the files, all at once)
#  4. one core, 24 photos to fit 1920x1080, against libjpeg-turbo decoding and encoding alone
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-/tmp/vantrel-memory}
batch=$build/bin/vantrel-batch
baseline=$build/bench/jpeg_roundtrip_baseline
other=${OTHER_BUILD:+$(realpath "$OTHER_BUILD")/bin/vantrel-batch}
cores=${CORES:-$(nproc)}
core=${CORE:-2}
photos=${PHOTOS:-96}
mkdir -p "$work"/{png,gif,photos,out,bare}

peak() {  # peak RSS in MB and seconds of a command
  /usr/bin/time -f "%M %e" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  read -r kb seconds <"$work/time.txt"
  printf '%8.1f MB %7.2f s' "$(echo "$kb / 1024" | bc -l)" "$seconds"
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
seconds() { /usr/bin/time -f "%e" -o "$work/t.txt" "$@" >/dev/null 2>&1; cat "$work/t.txt"; }

echo "== $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), load $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(awk '/MemAvailable/ {printf "%.1f GB available", $2 / 1048576}' /proc/meminfo)"

# 1. The large PNG: gradients in 16-bit RGB, compressed to a few megabytes.
png=$work/png/large16384.png
[[ -f $png ]] || python3 - "$png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
side = 16384
packer = zlib.compressobj(9)
parts = []
for y in range(side):
    v = y * 65535 // (side - 1)
    parts.append(packer.compress(b"\0" + struct.pack(">HHH", v, 65535 - v, (v * 7) & 0xFFFF) * side))
parts.append(packer.flush())
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 16, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))
EOF
fit="--width 800 --height 600 --format png --overwrite --pattern $work/out/%FILE%"
echo "1. 16384x16384 PNG to 800x600"
echo "   this build     $(peak "$batch" $fit "$png")"
[[ -z $other ]] || echo "   other build    $(peak "$other" $fit "$png")"

# 2. Six GIF bombs: a one-pixel frame on a 16383x16383 screen, 1 GiB decoded each.
python3 - "$work/gif" <<'EOF'
import struct, sys
side = 16383
data = (b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff" +
        b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00;")
for i in range(6):
    open(f"{sys.argv[1]}/bomb{i}.gif", "wb").write(data)
EOF
echo "2. six GIF bombs, -j 6"
echo "   this build, --memory 2G  $(peak "$batch" $fit -j 6 --memory 2G "$work"/gif/*.gif)"
[[ -z $other ]] || echo "   other build (no budget)  $(peak "$other" $fit -j 6 "$work"/gif/*.gif)"

# 3. Photo-sized JPEGs (4000x3000, photo-like): --jobs N against N single-job processes.
[[ -f $work/photo.jpg ]] || "$baseline" --generate "$work/photo.jpg" 4000 3000 90
for i in $(seq 1 "$photos"); do [[ -f $work/photos/p$i.jpg ]] || cp "$work/photo.jpg" "$work/photos/p$i.jpg"; done
jpg="--width 800 --height 600 --format jpg --quality 9 --overwrite --pattern $work/out/%FILE%"
mapfile -t files < <(ls "$work"/photos/*.jpg)
split_run() {  # N processes, process k taking files k, k+N, ...
  local pids=()
  for ((k = 0; k < cores; k++)); do
    local mine=()
    for ((i = k; i < ${#files[@]}; i += cores)); do mine+=("${files[i]}"); done
    "$batch" $jpg --jobs 1 "${mine[@]}" >/dev/null 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
}
export -f split_run
jobs_times=() split_times=()
for round in 1 2 3 4 5; do
  jobs_times+=("$(seconds "$batch" $jpg --jobs "$cores" "${files[@]}")")
  start=$(date +%s.%N); split_run; split_times+=("$(echo "$(date +%s.%N) - $start" | bc -l)")
done
j=$(printf '%s\n' "${jobs_times[@]}" | median) s=$(printf '%s\n' "${split_times[@]}" | median)
printf "3. %d photos, %d cores: --jobs %d %.2f s, %d single-job processes %.2f s, ratio %.3f\n" \
  "$photos" "$cores" "$cores" "$j" "$cores" "$s" "$(echo "$j / $s" | bc -l)"

# 4. One core, 24 photos to fit 1920x1080, against libjpeg-turbo alone.
twenty=("${files[@]:0:24}")
big="--width 1920 --height 1080 --format jpg --quality 9 --overwrite --pattern $work/out/%FILE%"
vt=() bt=()
for round in 1 2 3 4 5; do
  vt+=("$(seconds taskset -c "$core" "$batch" $big -j1 "${twenty[@]}")")
  bt+=("$(seconds taskset -c "$core" "$baseline" --box 1920x1080 "$work/bare" "${twenty[@]}")")
done
v=$(printf '%s\n' "${vt[@]}" | median) b=$(printf '%s\n' "${bt[@]}" | median)
printf "4. 24 photos to 1920x1080, 1 core: vantrel-batch %.2f s, libjpeg-turbo alone %.2f s, ratio %.3f\n" \
  "$v" "$b" "$(echo "$v / $b" | bc -l)"
