#!/usr/bin/python3
"""Renders a clip on a Dask distributed cluster: the clip is split into ranges
of frames, each range is one `pelskari render IN PIECE --frames A:B` task
(retried by the scheduler when it fails), and the pieces are joined into OUT.

Every worker runs pelskari itself and must see IN, the table and correction
files and the pieces' folder at the same paths (shared storage). OUT is a
YUV4MPEG2 file (.y4m), joined by `pelskari join`, or a PNG sequence
(frame%04d.png), which each range writes into directly, numbered as in the
whole clip.

    render_ranges.py --scheduler tcp://HOST:8786 [--pelskari PATH]
        [--ranges N | --range-frames N] [--retries N] [--pieces DIR]
        IN OUT [-- RENDER OPTIONS...]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# What a range's task is retried on another try (or worker) before the render fails.
DEFAULT_RETRIES = 2


def y4m_frame_count(path):
    """The frames of a YUV4MPEG2 file, by its header and FRAME lines."""
    with open(path, "rb") as f:
        header = f.readline()
        if not header.startswith(b"YUV4MPEG2 ") or not header.endswith(b"\n"):
            raise SystemExit(f"render_ranges: {path} is no YUV4MPEG2 file")
        fields = header.decode("ascii", "replace").split()
        w = h = 0
        chroma = "420"
        for field in fields[1:]:
            if field[0] == "W":
                w = int(field[1:])
            elif field[0] == "H":
                h = int(field[1:])
            elif field[0] == "C":
                chroma = field[1:]
        cw, ch = (w + 1) // 2, (h + 1) // 2
        if chroma.startswith("420"):
            size = w * h + 2 * cw * ch
        elif chroma == "422":
            size = w * h + 2 * cw * h
        elif chroma == "444":
            size = 3 * w * h
        elif chroma == "mono":
            size = w * h
        else:
            raise SystemExit(f"render_ranges: {path}: chroma C{chroma} is not known here")
        frames = 0
        while True:
            line = f.readline()
            if not line:
                return frames
            if not line.startswith(b"FRAME"):
                raise SystemExit(f"render_ranges: {path}: frame {frames} has no FRAME line")
            f.seek(size, os.SEEK_CUR)
            frames += 1


def png_sequence_count(pattern):
    """The pictures of a numbered sequence from its first number on (0..4)."""
    first = next((n for n in range(5) if os.path.exists(pattern % n)), None)
    if first is None:
        raise SystemExit(f"render_ranges: no picture {pattern % 0} to {pattern % 4}")
    n = first
    while os.path.exists(pattern % n):
        n += 1
    return n - first


def frame_count(path):
    return png_sequence_count(path) if re.search(r"%0?\d*d", path) else y4m_frame_count(path)


def split_ranges(total, ranges=None, range_frames=None):
    """Consecutive (first, last) ranges covering 0..total-1."""
    if range_frames is None:
        ranges = max(1, min(ranges or 1, total))
        range_frames = -(-total // ranges)
    return [(a, min(a + range_frames, total) - 1) for a in range(0, total, range_frames)]


def render_range(pelskari, source, piece, first, last, options):
    """One task: frames first..last into piece; raises (so Dask retries) on failure."""
    command = [pelskari, "render", source, piece, "--frames", f"{first}:{last}"] + list(options)
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError(f"frames {first}:{last}: pelskari exited {done.returncode}: "
                           f"{done.stderr.decode('utf-8', 'replace').strip()}")
    return piece


def render_on_cluster(client, pelskari, source, out, options, ranges=None, range_frames=None,
                      retries=DEFAULT_RETRIES, pieces_dir=None):
    total = frame_count(source)
    if total == 0:
        raise SystemExit(f"render_ranges: {source} holds no frames")
    parts = split_ranges(total, ranges, range_frames)
    sequence = out.endswith(".png") and re.search(r"%0?\d*d", out)
    if not sequence and not out.endswith(".y4m"):
        raise SystemExit("render_ranges: OUT must be a .y4m file or a PNG sequence such as frame%04d.png")
    own_dir = pieces_dir is None and not sequence
    if own_dir:
        pieces_dir = tempfile.mkdtemp(prefix=".pieces-", dir=os.path.dirname(os.path.abspath(out)))
    try:
        pieces = [out if sequence else os.path.join(pieces_dir, f"piece{k:05d}.y4m") for k in range(len(parts))]
        futures = [client.submit(render_range, pelskari, source, piece, a, b, options, retries=retries, pure=False,
                                 key=f"pelskari-render-{a}-{b}-{os.getpid()}")
                   for piece, (a, b) in zip(pieces, parts)]
        client.gather(futures)
        if sequence:
            return
        counts = ",".join(str(b - a + 1) for a, b in parts)
        subprocess.run([pelskari, "join", out] + pieces + ["--counts", counts], check=True, stdin=subprocess.DEVNULL)
    finally:
        if own_dir:
            shutil.rmtree(pieces_dir, ignore_errors=True)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    options = []
    if "--" in argv:
        at = argv.index("--")
        argv, options = argv[:at], argv[at + 1:]
    p = argparse.ArgumentParser(description="pelskari render over a Dask distributed cluster, in ranges of frames")
    p.add_argument("--scheduler", required=True, help="the scheduler's address, such as tcp://10.0.0.5:8786")
    p.add_argument("--pelskari", default="pelskari", help="pelskari on the workers (default: on their PATH)")
    group = p.add_mutually_exclusive_group()
    group.add_argument("--ranges", type=int, help="how many ranges (default: twice the workers' threads)")
    group.add_argument("--range-frames", type=int, help="frames per range")
    p.add_argument("--retries", type=int, default=DEFAULT_RETRIES, help="tries after a range's failure")
    p.add_argument("--pieces", help="the pieces' folder, on storage every worker sees (default: beside OUT)")
    p.add_argument("input", metavar="IN")
    p.add_argument("output", metavar="OUT")
    a = p.parse_args(argv)
    from distributed import Client  # only here, so --help works without it

    with Client(a.scheduler) as client:
        ranges = a.ranges
        if ranges is None and a.range_frames is None:
            ranges = 2 * max(1, sum(client.nthreads().values()))
        try:
            render_on_cluster(client, a.pelskari, a.input, a.output, options, ranges, a.range_frames, a.retries,
                              a.pieces)
        except (RuntimeError, subprocess.CalledProcessError) as e:
            print(f"render_ranges: {e}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
