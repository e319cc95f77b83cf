#!/usr/bin/env bash
# What keeping metadata costs a batch of photos: the photo test picture (as for
# measure_batch.sh) tagged like a phone photo (EXIF with GPS and a thumbnail, XMP, IPTC,
# a Display P3 profile), 8 copies, resized to fit 800x600 as JPEG with --keep-metadata
# and with --keep-metadata=no, in turns on one core, ROUNDS times; prints the medians.
# Needs a Release build with -DVANTREL_BUILD_BENCHMARKS=ON and exiftool.
#
#   bench/measure_metadata.sh [BUILD_FOLDER] [WORK_FOLDER] [ICC_PROFILE]
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-/tmp/vantrel-metadata}
profile=${3:-}
copies=${COPIES:-8}
core=${CORE:-2}
batch=$build/bin/vantrel-batch
mkdir -p "$work/in" "$work/out"
[[ -f $work/photo.jpg ]] || "$build/bench/jpeg_roundtrip_baseline" --generate "$work/photo.jpg" 6000 4000 90
"$build/bench/jpeg_roundtrip_baseline" --generate "$work/thumb.jpg" 160 120 80
cp "$work/photo.jpg" "$work/tagged.jpg"
icc=()
[[ -n $profile ]] && icc=("-ICC_Profile<=$profile")
exiftool -q -overwrite_original -Make=Kelpo -Model=K1 '-DateTimeOriginal=2026:12:21 08:00:00' -ExposureTime=1/125 \
  -FNumber=2.8 -ISO=100 -GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 -GPSLongitudeRef=E \
  -ExifImageWidth=6000 -ExifImageHeight=4000 "-ThumbnailImage<=$work/thumb.jpg" -XMP-dc:Subject=harbour \
  -XMP-dc:Title=Evening -XMP-xmp:Rating=4 -IPTC:Keywords=harbour -XResolution=300 -YResolution=300 \
  "${icc[@]}" "$work/tagged.jpg"
for i in $(seq 1 "$copies"); do cp "$work/tagged.jpg" "$work/in/photo$i.jpg"; done
files=$(ls "$work"/in/*.jpg | tr '\n' ' ')
options="--width 800 --height 600 --format jpg --quality 9 --overwrite --pattern $work/out/%FILE% -j1"

log=$work/turns.txt
: >"$log"
for round in $(seq 1 "${ROUNDS:-11}"); do
  /usr/bin/time -f "kept %e" -a -o "$log" taskset -c "$core" "$batch" $options --keep-metadata $files >/dev/null
  /usr/bin/time -f "dropped %e" -a -o "$log" taskset -c "$core" "$batch" $options --keep-metadata=no $files >/dev/null
done
python3 - "$log" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    name, value = line.split()
    times.setdefault(name, []).append(float(value))
kept, dropped = statistics.median(times["kept"]), statistics.median(times["dropped"])
print(f"kept {kept:.3f} s  dropped {dropped:.3f} s  cost {100 * (kept - dropped) / kept:+.2f} % of the run")
PY
valgrind --version >/dev/null 2>&1 || exit 0
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*Collected : //p'
}
one=$work/in/photo1.jpg
kept=$(count "$batch" $options --keep-metadata "$one")
dropped=$(count "$batch" $options --keep-metadata=no "$one")
python3 -c "print(f'instructions, one file: kept {$kept:,}  dropped {$dropped:,}  cost {100 * ($kept - $dropped) / $kept:+.2f} %')"
