#!/usr/bin/python3
"""An animated GIF like a short screen recording: 60 frames of 480x320 at 40 ms, a wavy
gradient scrolling under eight moving discs and a frame counter, looping for ever.

  make_animation.py OUT.gif
"""
import math
import sys

from PIL import Image, ImageDraw
frames=[]
W,H=480,320
for i in range(60):
    im=Image.new('RGB',(W,H))
    d=ImageDraw.Draw(im)
    # gradient background moving, plus shapes: like a screen recording with motion
    for y in range(H):
        d.line([(0,y),(W,y)], fill=(int(120+100*math.sin((y+i*4)/40)), int(80+60*math.cos(y/30)), 160))
    for k in range(8):
        x=int((k*60+i*6)%W); y=int(40+k*30)
        d.ellipse([x,y,x+50,y+30], fill=((k*40)%256, 255-(k*30)%256, (i*4)%256))
    d.text((10,10), "frame %d"%i, fill=(255,255,255))
    frames.append(im)
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=40, loop=0)
