#!/usr/bin/python3
"""Reads animations with Pillow, for the tests of the animation path.

  animation_frames.py make FILE            three frames of 120x80 (bars moving on white),
                                           100/200/300 ms, looping for ever; GIF or WebP
                                           by FILE's extension
  animation_frames.py describe FILE        {"size", "frames", "durations", "loop"}
  animation_frames.py compare SOURCE OUTPUT COLOUR
                                           {"diffs": mean difference of each output frame
                                           from Pillow's frame of the source, flattened
                                           over COLOUR (#rrggbb) and resized to the output}
  animation_frames.py split FILE PREFIX   every frame as PREFIX-N.png (RGBA), upright by its
                                           EXIF orientation
  animation_frames.py diff A B             {"diff": mean difference of two pictures, RGBA}
  animation_frames.py orient FILE          FILE (an animated WebP) again with EXIF orientation 6
Prints one JSON object.
"""
import json
import sys

from PIL import Image, ImageChops, ImageDraw, ImageStat


def make(path):
    frames = []
    for i, colour in enumerate([(220, 30, 30), (30, 160, 40), (40, 60, 210)]):
        frame = Image.new("RGB", (120, 80), (255, 255, 255))
        ImageDraw.Draw(frame).rectangle([8 + 34 * i, 8, 40 + 34 * i, 70], fill=colour)
        frames.append(frame)
    extra = {"lossless": True} if path.endswith(".webp") else {}
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[100, 200, 300], loop=0, **extra)


def describe(path):
    image = Image.open(path)
    durations = []
    for index in range(getattr(image, "n_frames", 1)):
        image.seek(index)
        image.load()  # WebP frames give their duration once loaded
        durations.append(image.info.get("duration"))
    return {"size": list(image.size), "frames": getattr(image, "n_frames", 1), "durations": durations,
            "loop": image.info.get("loop")}


def compare(source_path, output_path, colour):
    background = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
    source = Image.open(source_path)
    output = Image.open(output_path)
    diffs = []
    for index in range(getattr(output, "n_frames", 1)):
        source.seek(min(index, getattr(source, "n_frames", 1) - 1))
        output.seek(index)
        source.load()
        output.load()
        flat = Image.new("RGBA", source.size, background + (255,))
        flat.alpha_composite(source.convert("RGBA"))
        expected = flat.convert("RGB").resize(output.size, Image.LANCZOS)
        got = output.convert("RGB")
        diffs.append(sum(ImageStat.Stat(ImageChops.difference(expected, got)).mean) / 3)
    return {"diffs": diffs}


def split(path, prefix):
    image = Image.open(path)
    count = getattr(image, "n_frames", 1)
    # Turned upright by the file's EXIF orientation, as a viewer shows it.
    turn = {3: Image.Transpose.ROTATE_180, 6: Image.Transpose.ROTATE_270, 8: Image.Transpose.ROTATE_90}.get(
        image.getexif().get(0x0112, 1))
    for index in range(count):
        image.seek(index)
        image.load()
        frame = image.convert("RGBA")
        (frame.transpose(turn) if turn else frame).save("%s-%d.png" % (prefix, index))
    return {"frames": count}


def diff(first, second):
    a = Image.open(first).convert("RGBA")
    b = Image.open(second).convert("RGBA")
    if a.size != b.size:
        return {"diff": None, "sizes": [list(a.size), list(b.size)]}
    return {"diff": sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 4}


def orient(path):
    image = Image.open(path)
    exif = Image.Exif()
    exif[0x0112] = 6
    frames, durations = [], []
    for index in range(image.n_frames):
        image.seek(index)
        image.load()
        frames.append(image.convert("RGBA"))
        durations.append(image.info.get("duration", 100))
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=durations, loop=0, lossless=True,
                   exif=exif.tobytes())
    return {}


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(sys.argv[2])
        print("{}")
    elif command == "describe":
        print(json.dumps(describe(sys.argv[2])))
    elif command == "split":
        print(json.dumps(split(sys.argv[2], sys.argv[3])))
    elif command == "diff":
        print(json.dumps(diff(sys.argv[2], sys.argv[3])))
    elif command == "orient":
        print(json.dumps(orient(sys.argv[2])))
    else:
        print(json.dumps(compare(sys.argv[2], sys.argv[3], sys.argv[4])))
