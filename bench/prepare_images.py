#!/usr/bin/env python3
"""Times the post-image preparation of Lumo, ImageMagick and libvips, one
process per preparation, interleaved: every round runs each tool once on each
input, the order of the tools turning every round. Wall time, CPU time (user
plus system) and peak memory (the child's ru_maxrss) come from wait4.

Usage: prepare_images.py PREPARE_IMAGE IMAGES_DIR RUNS WARMUPS IMAGEMAGICK
"""
import os
import statistics
import sys
import time

prepare_image, images, runs, warmups, imagemagick = sys.argv[1:6]
# Absolute: vipsthumbnail takes a relative output name as relative to the input.
images = os.path.abspath(images)
runs, warmups = int(runs), int(warmups)

INPUTS = [
    ("photo", "JPEG 4000 × 3000", os.path.join(images, "photo-4000x3000.jpg")),
    ("alpha", "PNG 2000 × 2000 with alpha", os.path.join(images, "alpha-2000x2000.png")),
]


def out(tool, name):
    return os.path.join(images, f"out-{tool}-{name}.jpg")


# What each tool runs for an input. All fit the picture within 2000 × 2000
# without enlarging it, encode baseline JPEG at quality 85, 4:2:0, without
# metadata, and put transparent parts on black as Lumo does.
def commands(name, path):
    yield "lumo", [prepare_image, "prepare", path, out("lumo", name)]
    yield "imagemagick", [imagemagick, path, "-background", "black", "-alpha", "remove",
                          "-filter", "Catrom", "-resize", "2000x2000>", "-sampling-factor", "2x2",
                          "-strip", "-quality", "85", out("imagemagick", name)]
    yield "vipsthumbnail", ["vipsthumbnail", path, "-s", "2000x2000",
                            "-o", out("vipsthumbnail", name) + "[Q=85,strip]"]
    if name == "photo":
        # libvips with Lumo's filter (Catmull-Rom) instead of vipsthumbnail's
        # Lanczos 3; at this 2:1 shrink both decode the whole picture.
        yield "vips resize (cubic)", ["vips", "resize", path, out("vips-resize", name) + "[Q=85,strip]",
                                      "0.5", "--kernel", "cubic"]


def run(argv):
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return wall * 1000, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss / 1024


def output_info(path):
    r, w = os.pipe()
    pid = os.posix_spawn(prepare_image, [prepare_image, "info", path], os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, w, 1)])
    os.close(w)
    text = os.read(r, 200).decode().split()
    os.close(r)
    os.waitpid(pid, 0)
    return text


table = {(name, tool): [] for name, _, path in INPUTS for tool, _ in commands(name, path)}
load_start = os.getloadavg()
for round_ in range(warmups + runs):
    for name, _, path in INPUTS:
        tools = list(commands(name, path))
        shift = round_ % len(tools)
        for tool, argv in tools[shift:] + tools[:shift]:
            figures = run(argv)
            if round_ >= warmups:
                table[(name, tool)].append(figures)
load_end = os.getloadavg()

print(f"load average at start {load_start[0]:.2f} {load_start[1]:.2f} {load_start[2]:.2f}, "
      f"at end {load_end[0]:.2f} {load_end[1]:.2f} {load_end[2]:.2f}; "
      f"{runs} runs of each after {warmups} warm-up rounds, interleaved")
for name, title, path in INPUTS:
    tools = [tool for tool, _ in commands(name, path)]
    medians = {tool: statistics.median(w for w, _, _ in table[(name, tool)]) for tool in tools}
    print()
    print(f"### {title} ({os.path.getsize(path)} bytes)")
    print()
    print("| tool | median ms | min ms | max ms | CPU ms (median) | peak RSS MiB (median) "
          "| output | output bytes | Lumo / tool |")
    print("|---|---|---|---|---|---|---|---|---|")
    sizes = set()
    for tool in tools:
        walls = [w for w, _, _ in table[(name, tool)]]
        cpu = statistics.median(c for _, c, _ in table[(name, tool)])
        rss = statistics.median(m for _, _, m in table[(name, tool)])
        path_out = out({"vips resize (cubic)": "vips-resize"}.get(tool, tool), name)
        width, height, sampling = output_info(path_out)
        sizes.add((width, height))
        print(f"| {tool} | {medians[tool]:.0f} | {min(walls):.0f} | {max(walls):.0f} | {cpu:.0f} "
              f"| {rss:.1f} | {width} × {height} {sampling} | {os.path.getsize(path_out)} "
              f"| {medians['lumo'] / medians[tool]:.2f} |")
    if len(sizes) != 1:
        sys.exit(f"the outputs of {name} differ in size: {sizes}")
