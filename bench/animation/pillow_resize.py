#!/usr/bin/python3
"""Pillow's side of the animation benchmark: every frame of SOURCE resized to 240x160
(Lanczos), saved as one animated GIF with the source's delays and loop count.

  pillow_resize.py SOURCE OUT.gif
"""
import sys
from PIL import Image, ImageSequence
src=Image.open(sys.argv[1])
frames=[]; durations=[]
for f in ImageSequence.Iterator(src):
    frames.append(f.convert('RGB').resize((240,160), Image.LANCZOS))
    durations.append(f.info.get('duration',0))
frames[0].save(sys.argv[2], save_all=True, append_images=frames[1:], duration=durations, loop=src.info.get('loop',0))
