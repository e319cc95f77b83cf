#!/usr/bin/env python3
"""The resampling filters and the fast JPEG decode on one core against the floor.

Six photo-like 4000 x 3000 JPEGs (jpeg_roundtrip_baseline --generate, different seeds
by size) resized to fit 800 x 600 as JPEG by vantrel-batch -j1, pinned to one core, with
the area average, Lanczos and Lanczos with --draft, against the floor: djpeg of each photo
(accurate integer DCT, as the JPEG graphic decodes) and cjpeg of an 800 x 600 picture.
Runs in turns (floor, then each vantrel-batch run), ROUNDS times, and gives the median CPU
time (user + system, which a shared machine's load disturbs less than the wall clock) and
the ratio to the floor, beside libjpeg-turbo's own scaled decodes (the least a draft decode
can cost); then the draft's pixels against the exact Lanczos run (Pillow).

    bench/measure_filters.py BUILD_FOLDER [WORK_FOLDER]     (ROUNDS=9 CORE=2 by default)
"""
import os, statistics, subprocess, sys

build = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build")
work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/vantrel-filters"
rounds = int(os.environ.get("ROUNDS", "9"))
core = os.environ.get("CORE", "2")
batch = os.path.join(build, "bin", "vantrel-batch")
generate = os.path.join(build, "bench", "jpeg_roundtrip_baseline")
os.makedirs(work + "/in", exist_ok=True)
photos = []
for k in range(6):
    path = f"{work}/in/photo{k}.jpg"
    if not os.path.exists(path):
        # Sizes a few pixels apart give six different pictures of the generator.
        subprocess.run([generate, "--generate", path, str(4000 + 2 * k), str(3000 + 2 * k), "90"], check=True,
                       stdout=subprocess.DEVNULL)
    photos.append(path)
ppm = f"{work}/output.ppm"
if not os.path.exists(ppm):
    subprocess.run(f"djpeg -scale 1/5 {photos[0]} > {ppm}", shell=True, check=True)


def cpu(command):
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execvp(command[0], command)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return usage.ru_utime + usage.ru_stime


floor_script = "; ".join([f"djpeg -dct int {p} > /dev/null; cjpeg -quality 90 {ppm} > /dev/null" for p in photos])
runs = {
    "floor (djpeg + cjpeg)": ["taskset", "-c", core, "sh", "-c", floor_script],
}
# What a draft decode can cost at best: libjpeg-turbo's scaled decodes alone (djpeg writes no
# file) plus the same cjpeg, with nothing resampled; every scale still decodes all of the
# entropy-coded data.
for scale in ("1/2", "1/4", "1/8"):
    script = "; ".join([f"djpeg -dct int -scale {scale} {p} > /dev/null; cjpeg -quality 90 {ppm} > /dev/null"
                        for p in photos])
    runs[f"djpeg -scale {scale} + cjpeg"] = ["taskset", "-c", core, "sh", "-c", script]
options = ["--width", "800", "--height", "600", "--format", "jpg", "--quality", "9", "--overwrite", "-j1"]
for name, extra, out in [("area average", ["--filter", "area"], "area"), ("lanczos", ["--filter", "lanczos"], "lanczos"),
                         ("lanczos --draft", ["--filter", "lanczos", "--draft"], "draft"),
                         ("area --draft", ["--filter", "area", "--draft"], "area-draft")]:
    runs[name] = ["taskset", "-c", core, batch] + options + extra + ["--pattern", f"{work}/{out}/%FILE%"] + photos
times = {name: [] for name in runs}
for _ in range(rounds):
    for name, command in runs.items():
        times[name].append(cpu(command))
floor = statistics.median(times["floor (djpeg + cjpeg)"])
print(f"{os.cpu_count()} cores, load {open('/proc/loadavg').read().split()[0]}, {rounds} rounds, core {core}")
print("| Run | CPU time (median) | ratio to the floor |\n|---|---|---|")
for name, values in times.items():
    print(f"| {name} | {statistics.median(values):.3f} s | {statistics.median(values) / floor:.2f} |")

try:
    from PIL import Image
except ImportError:
    sys.exit(0)
for draft, exact in (("draft", "lanczos"), ("area-draft", "area")):
    worst, means = 0, []
    for k in range(6):
        a = Image.open(f"{work}/{draft}/photo{k}.jpg").convert("RGB").tobytes()
        b = Image.open(f"{work}/{exact}/photo{k}.jpg").convert("RGB").tobytes()
        d = [abs(x - y) for x, y in zip(a, b)]
        means.append(sum(d) / len(d))
        worst = max(worst, max(d))
    print(f"{draft} against {exact}: mean difference {statistics.mean(means):.2f} levels, largest {worst}")
