#!/usr/bin/python3
"""Renders a clip on a Dask distributed cluster: the clip is split into ranges
of frames, each range is one `pelskari render IN PIECE --frames A:B` task
(retried by the scheduler when it fails), and the pieces are joined into OUT.

Every worker runs pelskari itself and must see IN, the table and correction
files and the pieces' folder at the same paths (shared storage). The frame
count comes from `pelskari info IN`. OUT is a YUV4MPEG2 file (.y4m) or a
video file (.mov .webm .mkv .mp4), its pieces of the same kind joined by
`pelskari join` (a video file's timestamps and audio put in by the join from
IN, the pieces rendered without audio), or a PNG sequence (frame%04d.png), which each range
writes into directly, numbered as in the whole clip.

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
import uuid

# What a range's task is retried on another try (or worker) before the render fails.
DEFAULT_RETRIES = 2
# Ranges per task slot of the cluster by default: on two local workers two
# ranges each took 0.13 s longer than one (bench/RESULTS.md).
RANGES_PER_SLOT = 1
# The outputs `pelskari join` makes of pieces, by extension.
VIDEO_KINDS = (".mov", ".webm", ".mkv", ".mp4")
JOINED_KINDS = (".y4m",) + VIDEO_KINDS


def clip_info(pelskari, source):
    """What pelskari reads of the clip (`pelskari info`): width, height, frames."""
    done = subprocess.run([pelskari, "info", source], stdin=subprocess.DEVNULL, capture_output=True)
    if done.returncode != 0:
        raise SystemExit(f"render_ranges: {done.stderr.decode('utf-8', 'replace').strip()}")
    info = {}
    for line in done.stdout.decode("ascii", "replace").splitlines():
        key, _, value = line.partition("=")
        info[key] = value
    try:
        return {key: int(info[key]) for key in ("width", "height", "frames")}
    except (KeyError, ValueError):
        raise SystemExit(f"render_ranges: {pelskari} info {source} told no size and frame count") from None


def default_ranges(client):
    """Ranges for the cluster's task slots: RANGES_PER_SLOT each. Equal slots
    then end together; slots of unequal speed want more (--ranges), at the
    cost of a start (about 0.1 s) and a piece written a range."""
    return RANGES_PER_SLOT * max(1, sum(client.nthreads().values()))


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


def output_kind(out):
    """The joined output's kind: "sequence", or the extension of a file pelskari join writes."""
    if out.lower().endswith(".png") and re.search(r"%0?\d*d", out):
        return "sequence"
    extension = os.path.splitext(out)[1].lower()
    if extension in JOINED_KINDS:
        return extension
    raise SystemExit("render_ranges: OUT must be a .y4m, .mov, .webm, .mkv or .mp4 file or a PNG sequence such "
                     "as frame%04d.png")


def render_on_cluster(client, pelskari, source, out, options, ranges=None, range_frames=None,
                      retries=DEFAULT_RETRIES, pieces_dir=None):
    kind = output_kind(out)
    total = clip_info(pelskari, source)["frames"]
    if total == 0:
        raise SystemExit(f"render_ranges: {source} holds no frames")
    parts = split_ranges(total, ranges, range_frames)
    sequence = kind == "sequence"
    # A video file's timestamps and audio are the clip's, put in by the join
    # as one render puts them in; the pieces are rendered without audio.
    video = kind in VIDEO_KINDS
    no_audio = "--no-audio" in options
    piece_options = list(options) + (["--no-audio"] if video and not no_audio else [])
    render_id = uuid.uuid4().hex  # the tasks' keys, of this render alone
    own_dir = pieces_dir is None and not sequence
    if own_dir:
        pieces_dir = tempfile.mkdtemp(prefix=".pieces-", dir=os.path.dirname(os.path.abspath(out)))
    try:
        pieces = [out if sequence else os.path.join(pieces_dir, f"piece{k:05d}{kind}") for k in range(len(parts))]
        futures = [client.submit(render_range, pelskari, source, piece, a, b, piece_options, retries=retries,
                                 pure=False, key=f"pelskari-render-{a}-{b}-{render_id}")
                   for piece, (a, b) in zip(pieces, parts)]
        client.gather(futures)
        if sequence:
            return
        counts = ",".join(str(b - a + 1) for a, b in parts)
        join = [pelskari, "join", out] + pieces + ["--counts", counts]
        if video:
            join += ["--clip", source] + (["--no-audio"] if no_audio else [])
        subprocess.run(join, check=True, stdin=subprocess.DEVNULL)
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
    group.add_argument("--ranges", type=int, help="how many ranges (default: %d a worker thread; more "
                       "for workers of unequal speed)" % RANGES_PER_SLOT)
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
            ranges = default_ranges(client)
        try:
            render_on_cluster(client, a.pelskari, a.input, a.output, options, ranges, a.range_frames, a.retries,
                              a.pieces)
        except (RuntimeError, subprocess.CalledProcessError) as e:
            print(f"render_ranges: {e}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
