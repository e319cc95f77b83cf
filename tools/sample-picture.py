#!/usr/bin/env python3
"""Writes the synthetic landscape the help pictures are made from, as a PNG.

Drawn from formulas only (sky, sun, hills, lake, a house), so it needs no
downloaded image and comes out the same on every machine. Plain Python, no
libraries beyond the standard ones.

    sample-picture.py OUTPUT.png [WIDTH HEIGHT]
"""
import math
import struct
import sys
import zlib


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def noise(x, y):
    """A cheap, repeatable texture from sines."""
    return (math.sin(x * 0.91 + y * 0.37) * math.sin(y * 1.27 - x * 0.23) + math.sin(x * 0.13 + y * 0.71) * 0.5) / 1.5


def ridge(x, base, waves):
    return base + sum(a * math.sin(x * f + p) for a, f, p in waves)


def colour_at(u, v, w, h):
    """The colour at (u, v) in a picture of w by h, in 0..1 per channel."""
    x, y = u / w, v / h  # 0..1 across and down
    horizon = 0.58
    sun = (0.72, 0.24)
    sun_r = 0.075

    # Sky: deep blue at the top to a warm haze at the horizon, a glow round the sun.
    c = mix((0.16, 0.38, 0.74), (0.98, 0.86, 0.70), (y / horizon) ** 1.6)
    dx, dy = (x - sun[0]) * w / h, y - sun[1]
    d = math.hypot(dx, dy)
    c = mix(c, (1.0, 0.93, 0.62), 0.55 * math.exp(-((d / 0.22) ** 2)))
    # A few soft clouds.
    for cx, cy, rx, ry in ((0.22, 0.16, 0.16, 0.035), (0.34, 0.21, 0.12, 0.025), (0.88, 0.10, 0.10, 0.02)):
        k = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
        c = mix(c, (1.0, 1.0, 1.0), 0.8 * math.exp(-k * 1.5))
    if d < sun_r:
        c = mix((1.0, 0.83, 0.25), (1.0, 0.97, 0.80), 1 - d / sun_r)

    # Far mountains, then nearer green hills.
    far = ridge(x, 0.42, ((0.05, 9.0, 0.3), (0.025, 23.0, 1.1), (0.01, 61.0, 2.0)))
    if y > far:
        c = mix((0.42, 0.50, 0.66), (0.55, 0.62, 0.74), (y - far) / 0.2)
        if y < far + 0.03:
            # Snow on the peaks, thinning out towards the right.
            c = mix(c, (0.96, 0.97, 1.0), (1 - (y - far) / 0.03) * max(0.0, min(1.0, (0.65 - x) / 0.2)))
    near = ridge(x, 0.52, ((0.04, 5.0, 2.1), (0.015, 17.0, 0.4)))
    if y > near:
        c = mix((0.26, 0.55, 0.26), (0.18, 0.42, 0.20), (y - near) / 0.1)
        c = mix(c, (0.10, 0.30, 0.12), 0.25 * (noise(u * 0.9, v * 0.9) + 1) / 2)

    # The lake below the horizon mirrors the sky, the meadow lies in front of it.
    if y > horizon:
        shore = horizon + 0.16 + 0.05 * math.sin(x * 7.0 + 0.5)
        if y < shore:
            mirror = 2 * horizon - y
            r = colour_at(u, mirror * h, w, h) if mirror > 0 else (0.2, 0.4, 0.7)
            ripple = 0.06 * math.sin(v * 1.7 + math.sin(u * 0.15) * 2)
            c = mix(r, (0.10, 0.25, 0.45), 0.35 + ripple)
        else:
            c = mix((0.45, 0.68, 0.25), (0.22, 0.48, 0.14), (y - shore) / 0.3)
            c = mix(c, (0.60, 0.78, 0.30), 0.3 * (noise(u * 1.7, v * 2.3) + 1) / 2)
            # Flowers: small bright dots.
            if math.sin(u * 1.9) * math.sin(v * 2.3) > 0.985 and y > shore + 0.03:
                c = (0.95, 0.85, 0.30) if int(u) % 3 else (0.92, 0.35, 0.40)

    # A house on the meadow: white walls, red roof, a door and a window.
    hx0, hx1, wall_top, ground = 0.14, 0.30, 0.70, 0.86
    if hx0 <= x <= hx1 and wall_top <= y <= ground:
        c = (0.95, 0.93, 0.88)
        if 0.20 <= x <= 0.24 and y >= 0.77:
            c = (0.45, 0.28, 0.16)
        if 0.255 <= x <= 0.285 and 0.735 <= y <= 0.775:
            c = (0.45, 0.62, 0.80)
    roof_peak = 0.60
    if hx0 - 0.02 <= x <= hx1 + 0.02 and roof_peak <= y < wall_top:
        half = (hx1 - hx0) / 2 + 0.02
        mid = (hx0 + hx1) / 2
        if abs(x - mid) <= half * (y - roof_peak) / (wall_top - roof_peak):
            c = (0.74, 0.20, 0.15)
    # A round tree beside it.
    tx, ty, tr = 0.38, 0.72, 0.055
    if 0.375 <= x <= 0.388 and 0.75 <= y <= 0.86:
        c = (0.35, 0.22, 0.12)
    if math.hypot((x - tx) * w / h, y - ty) < tr:
        c = mix((0.16, 0.50, 0.18), (0.08, 0.32, 0.10), (y - ty + tr) / (2 * tr))
    return c


def write_png(path, w, h, pixels):
    raw = b"".join(b"\0" + bytes(row) for row in pixels)

    def chunk(name, body):
        return struct.pack(">I", len(body)) + name + body + struct.pack(">I", zlib.crc32(name + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    w, h = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (480, 320)
    rows = []
    for v in range(h):
        row = bytearray()
        for u in range(w):
            # 2 x 2 samples per pixel smooth the edges of the shapes.
            acc = [0.0, 0.0, 0.0]
            for su, sv in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
                for i, ch in enumerate(colour_at(u + su, v + sv, w, h)):
                    acc[i] += ch
            row += bytes(int(max(0, min(255, round(a / 4 * 255)))) for a in acc)
        rows.append(row)
    write_png(out, w, h, rows)


if __name__ == "__main__":
    main()
