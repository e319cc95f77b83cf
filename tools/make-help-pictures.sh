#!/usr/bin/env bash
# Makes the pictures of data/Help/fitting-methods.html with vantrel-batch itself:
# one synthetic landscape (tools/sample-picture.py), resized into a 200 x 200
# box by each of the seven fitting methods, and made small then enlarged by each
# resampling filter. Run it again after a change to the
# fitting or the resampling, and commit the pictures.
#   tools/make-help-pictures.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
batch=$build/bin/vantrel-batch
[ -x "$batch" ] || { echo "no $batch: build the project first" >&2; exit 1; }

images=data/Help/images
mkdir -p "$images"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 tools/sample-picture.py "$work/sample.png" 480 320
common=(--format jpg --quality 8 --overwrite --jobs 1)

# The source as the page shows it: the same picture, unchanged in size.
"$batch" "${common[@]}" --percent --width 100 --height 100 --fit stretch \
  --pattern "$PWD/$images/sample" "$work/sample.png"

# A dark slate background makes the padding of "Inside and Pad" visible on the page.
for fit in stretch width height inside outside inside-pad outside-crop; do
  "$batch" "${common[@]}" --width 200 --height 200 --fit "$fit" --background '#4a5563' \
    --pattern "$PWD/$images/fit-$fit" "$work/sample.png"
done

# The resampling filters: the landscape made small (80 x 53, area average), then enlarged
# three times to 240 x 159 by each filter, where their characters show best.
"$batch" --format png --overwrite --jobs 1 --width 80 --height 80 --fit inside \
  --pattern "$work/small" "$work/sample.png"
for filter in area lanczos mitchell bspline linear nearest; do
  "$batch" "${common[@]}" --quality 10 --width 240 --height 240 --fit inside --filter "$filter" \
    --pattern "$PWD/$images/filter-$filter" "$work/small.png"
done
