#pragma once

// Files whose plan is easy to get wrong, made by independent tools (Pillow, exiftool, cjpeg,
// tiffcp, cwebp, webpmux) or taken from the fixtures: metadata after the pixels, every kind of
// turn, single-strip and tiled TIFF, run-length BMP, progressive JPEG, HEIC, animations.

#include <cstdlib>
#include <string>
#include <vector>

#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel::testing {

struct TPlanFixture {
  std::string Name;  // in the folder
  // The picture upright (its orientation applied), as an independent reader shows it; 0 x 0
  // for a fixture taken as it is, whose size the test does not restate.
  int Width = 0, Height = 0;
  int Frames = 1;
};

// Writes the files into the folder; gives them with what is known of each. An empty list
// when a tool failed (the test then fails on it).
inline std::vector<TPlanFixture> WritePlanFixtures(const TScratchFolder& dir) {
  const std::string fixtures = VANTREL_FIXTURES_DIR;
  const std::string script = R"(set -e
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image
def picture(w, h):
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = (x * 8 % 256, y * 8 % 256, (x * y) % 256)
    return im
picture(30, 20).save('after-pixels.png')
picture(30, 20).save('turned.jpg', quality=90)
picture(32, 24).save('source.ppm')
picture(40, 28).save('source.tif')
picture(26, 18).save('plain.png')
picture(24, 16).convert('P').save('interlaced.gif', interlace=1)
picture(40, 30).save('pages.tif', save_all=True, append_images=[picture(40, 30)])
picture(40, 30).save('thumbnail.tif', save_all=True, append_images=[picture(20, 15)])
# EXIF of one tag, Orientation 6, as WebP's EXIF chunk holds it (the TIFF structure).
open('exif6.bin', 'wb').write(b'II*\0' + struct.pack('<IH', 8, 1) + struct.pack('<HHII', 0x112, 3, 1, 6) + b'\0\0\0\0')
# A run-length BMP, 20 x 12 in four colours: two runs a row, then end of line; end of bitmap.
rows = b''.join(bytes([10, r % 4, 10, (r + 1) % 4, 0, 0]) for r in range(12)) + bytes([0, 1])
palette = b''.join(bytes([b, g, r, 0]) for r, g, b in [(200, 0, 0), (0, 200, 0), (0, 0, 200), (90, 90, 90)])
info = struct.pack('<IiiHHIIiiII', 40, 20, 12, 1, 8, 1, len(rows), 2835, 2835, 4, 0)
offset = 14 + len(info) + len(palette)
open('rle.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + info + palette + rows)
PY
exiftool -q -overwrite_original -Orientation#=6 after-pixels.png turned.jpg
# exiftool writes eXIf before the image data; a file with it after the pixels is just as valid.
/usr/bin/python3 - <<'PY'
import struct
data = open('after-pixels.png', 'rb').read()
chunks, at = [], 8
while at < len(data):
    length = struct.unpack('>I', data[at:at + 4])[0]
    chunks.append(data[at:at + 12 + length])
    at += 12 + length
exif = [c for c in chunks if c[4:8] == b'eXIf']
rest = [c for c in chunks if c[4:8] != b'eXIf']
assert len(exif) == 1 and rest[-1][4:8] == b'IEND'
open('after-pixels.png', 'wb').write(data[:8] + b''.join(rest[:-1] + exif + rest[-1:]))
PY
cjpeg -progressive -outfile progressive.jpg source.ppm
exiftool -q -overwrite_original -Orientation#=8 progressive.jpg
tiffcp -s -c lzw -r 28 source.tif single-strip.tif
tiffcp -c zip -t -w 16 -l 16 source.tif tiled.tif
tiffset -d 1 -s 254 1 thumbnail.tif  # the second image a reduced copy of the first
cwebp -quiet plain.png -o plain.webp
webpmux -set exif exif6.bin plain.webp -o turned.webp
rm source.ppm source.tif plain.webp exif6.bin
)";
  const std::string command = "cd " + ShellQuote(dir.Folder()) + " && sh -c " + ShellQuote(script) +
                              " >/dev/null 2>&1 && cp " + ShellQuote(fixtures + "/tiff/orientation-5.tif") + " " +
                              ShellQuote(fixtures + "/heif/exif-orientation-6.heic") + " " +
                              ShellQuote(fixtures + "/heif/phone-grid-2x2-irot.heic") + " " +
                              ShellQuote(fixtures + "/heif/burst-of-two.heic") + " " +
                              ShellQuote(fixtures + "/webp/animated.webp") + " " +
                              ShellQuote(fixtures + "/../suites/gif/gif-peterdn/animated_loop_interlaced.gif") + " " +
                              ShellQuote(dir.Folder());
  if (std::system(command.c_str()) != 0) return {};
  return {
      {"after-pixels.png", 20, 30},
      {"plain.png", 26, 18},
      {"turned.jpg", 20, 30},
      {"progressive.jpg", 24, 32},
      {"single-strip.tif", 40, 28},
      {"tiled.tif", 40, 28},
      {"orientation-5.tif", 2, 3},
      {"pages.tif", 40, 30, 2},
      {"thumbnail.tif", 40, 30, 1},
      {"rle.bmp", 20, 12},
      {"interlaced.gif", 24, 16},
      {"turned.webp", 18, 26},
      {"exif-orientation-6.heic"},
      {"phone-grid-2x2-irot.heic"},
      {"burst-of-two.heic", 0, 0, 2},
      {"animated.webp", 20, 14, 2},
      {"animated_loop_interlaced.gif", 0, 0, 4},  // four frames, as ImageMagick counts them
  };
}

}  // namespace vantrel::testing
