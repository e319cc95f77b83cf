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


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "make":
        make(sys.argv[2])
        print("{}")
    elif command == "describe":
        print(json.dumps(describe(sys.argv[2])))
    else:
        print(json.dumps(compare(sys.argv[2], sys.argv[3], sys.argv[4])))
