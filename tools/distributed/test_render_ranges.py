#!/usr/bin/python3
"""The Dask path end to end: a scheduler and two worker processes on
127.0.0.1 render a clip in ranges through a pelskari that fails each range's
first try (so the scheduler's retries are what carries the render), and the
joined output equals one render byte for byte; a range that always fails
fails the render and leaves no OUT. Video files, from a clip with audio: a
case per container, each as equal to one render as its codec allows (see
VIDEO_CASES); skipped where pelskari has no FFmpeg libraries, the encoder is
missing or the ffmpeg program (which makes the clip) is not installed.

    test_render_ranges.py PELSKARI

Exits 77 (skipped) where python3-distributed is missing.
"""

import logging
import math
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    from distributed import Client, LocalCluster
except ImportError:
    print("test_render_ranges: skipped: python3-distributed is not installed (tools/install-deps.sh distributed)")
    sys.exit(77)

import render_ranges

W, H, FRAMES = 64, 40, 23


def write_clip(path):
    rng = random.Random(26)
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C444\n" % (W, H))
        for n in range(FRAMES):
            f.write(b"FRAME\n")
            y = bytearray(W * H)
            u = bytearray(W * H)
            v = bytearray(W * H)
            for i in range(W * H):
                x, row = i % W, i // W
                inside = 5 + 2 * n <= x < 20 + 2 * n and 8 <= row < 26
                y[i] = (80 if inside else 140) + rng.randrange(12)
                u[i] = (90 if inside else 60) + rng.randrange(6)
                v[i] = (200 if inside else 70) + rng.randrange(6)
            f.write(bytes(y) + bytes(u) + bytes(v))


# (OUT's extension, what the joined file must share with one render). "bytes":
# ProRes is intra-only and MOV holds no random ids, so the same file; "frames":
# FFV1 is intra-only, so the same decoded frames, but Matroska writes random
# ids; "loss": each piece starts on a key frame of its own, so the frames
# within the codec's loss. All: the frame count, the video timestamps and the
# audio packets.
VIDEO_CASES = [(".mov", "bytes"), (".mkv", "frames"), (".webm", "loss"), (".mp4", "loss")]
# Peak signal to noise of a lossy join's decode against one render's, at least.
MIN_PSNR = 30.0


def run(command, **kw):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, **kw)


def decoded(pelskari, path, out):
    """Every frame of a video file as pelskari reads it, as YUV4MPEG2 bytes."""
    run([pelskari, "render", path, out, "--jobs", "1"], check=True)
    with open(out, "rb") as f:
        return f.read()


def psnr(a, b):
    if len(a) != len(b):
        return 0.0
    squares = sum((x - y) * (x - y) for x, y in zip(a, b))
    return 99.0 if squares == 0 else 10 * math.log10(255 * 255 * len(a) / squares)


def probe(path, what):
    """ffprobe's CSV lines of `what` for a file."""
    return run(["ffprobe", "-v", "error"] + what + ["-of", "csv=p=0", path], check=True).stdout.decode().split()


def audio_packets(path):
    """The checksums of the audio packets, as the ffmpeg program copies them."""
    lines = run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a", "-c", "copy", "-f", "framemd5", "-"],
                check=True).stdout.decode().splitlines()
    return [line.rsplit(",", 1)[1] for line in lines if line and not line.startswith("#")]


def video_cases(client, pelskari, d, clip, opts, check):
    """Each container rendered in three ranges and joined against one render."""
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        print("skip video files: the ffmpeg program is not installed")
        return
    source = os.path.join(d, "talk.mkv")
    made = run(["ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000", "-shortest", "-c:v", "ffv1", "-c:a", "pcm_s16le", source])
    if made.returncode != 0:
        print("skip video files: the ffmpeg program made no clip: " + made.stderr.decode().strip())
        return
    for extension, same in VIDEO_CASES:
        whole = os.path.join(d, "whole" + extension)
        one = run([pelskari, "render", source, whole, "--jobs", "1"] + opts)
        if one.returncode != 0:
            print(f"skip {extension}: {one.stderr.decode().strip().splitlines()[-1]}")
            continue
        out = os.path.join(d, "ranges" + extension)
        render_ranges.render_on_cluster(client, pelskari, source, out, opts, ranges=3)
        what = f"{extension} in three ranges joined"
        if same == "bytes":
            with open(out, "rb") as a, open(whole, "rb") as b:
                check(a.read() == b.read(), f"{what} equals one render byte for byte")
        frames = [decoded(pelskari, p, os.path.join(d, f"decoded{k}.y4m")) for k, p in enumerate((out, whole))]
        if same == "loss":
            value = psnr(frames[0], frames[1])
            check(value >= MIN_PSNR, f"{what} decodes within the codec's loss of one render ({value:.1f} dB)")
        else:
            check(frames[0] == frames[1], f"{what} decodes to one render's frames")
        timestamps = [sorted(probe(p, ["-select_streams", "v", "-show_entries", "packet=pts_time"])) for p in
                      (out, whole)]
        check(len(timestamps[0]) == FRAMES and timestamps[0] == timestamps[1],
              f"{what} has one render's {FRAMES} frames at its timestamps")
        sums = [audio_packets(p) for p in (out, whole)]
        check(len(sums[0]) > 0 and sums[0] == sums[1], f"{what} has one render's audio packets")
    check(not any(n.startswith(".pieces-") for n in os.listdir(d)), "the video pieces are removed")


def flaky(path, real, marks):
    """A pelskari whose render fails on the first try of each range."""
    with open(path, "w") as f:
        f.write(f"""#!/bin/sh
if [ "$1" = render ]; then
    mark="{marks}/$(echo "$*" | tr -c 'a-zA-Z0-9' _)"
    if [ ! -e "$mark" ]; then : > "$mark"; echo "a failed first try" >&2; exit 1; fi
fi
exec "{real}" "$@"
""")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def main():
    pelskari = os.path.abspath(sys.argv[1])
    failures = []
    passes = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        (passes if ok else failures).append(what)

    with tempfile.TemporaryDirectory(prefix="pelskari-dask-") as d:
        clip = os.path.join(d, "clip.y4m")
        write_clip(clip)
        subprocess.run([pelskari, "teach", clip, "--click", "1,1", "--click", "60,35,7", "--save",
                        os.path.join(d, "t.kari")], check=True, stdout=subprocess.DEVNULL)
        opts = ["--tables", os.path.join(d, "t.kari"), "--grain", "3", "--round", "2", "--chb", "--chb-offset", "2"]
        whole = os.path.join(d, "whole.y4m")
        subprocess.run([pelskari, "render", clip, whole, "--jobs", "1"] + opts, check=True, stderr=subprocess.DEVNULL)
        marks = os.path.join(d, "marks")
        os.mkdir(marks)
        wrapper = os.path.join(d, "flaky-pelskari")
        flaky(wrapper, pelskari, marks)

        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None, silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
            out = os.path.join(d, "out.y4m")
            render_ranges.render_on_cluster(client, wrapper, clip, out, opts, ranges=5, retries=1)
            with open(out, "rb") as a, open(whole, "rb") as b:
                check(a.read() == b.read(), "five ranges joined equal the whole render byte for byte")
            check(len(os.listdir(marks)) == 5, "each range failed once and was retried")
            check(not any(n.startswith(".pieces-") for n in os.listdir(d)), "the pieces are removed")

            subprocess.run([pelskari, "render", clip, os.path.join(d, "whole%03d.png"), "--jobs", "1"] + opts,
                           check=True, stderr=subprocess.DEVNULL)
            render_ranges.render_on_cluster(client, pelskari, clip, os.path.join(d, "seq%03d.png"), opts,
                                            range_frames=6)
            same = all(open(os.path.join(d, "whole%03d.png" % k), "rb").read() ==
                       open(os.path.join(d, "seq%03d.png" % k), "rb").read() for k in range(1, FRAMES + 1))
            check(same and not os.path.exists(os.path.join(d, "seq%03d.png" % (FRAMES + 1))),
                  "a PNG sequence rendered in ranges equals the whole render")

            # no retries left: the failed first try fails the render
            for n in os.listdir(marks):
                os.unlink(os.path.join(marks, n))
            failed = os.path.join(d, "failed.y4m")
            try:
                render_ranges.render_on_cluster(client, wrapper, clip, failed, opts, ranges=3, retries=0)
                check(False, "a range that fails without a retry fails the render")
            except RuntimeError as e:
                check("a failed first try" in str(e), "a range that fails without a retry fails the render")
            check(not os.path.exists(failed), "a failed render leaves no OUT")

            video_cases(client, pelskari, d, clip, opts, check)

    print(f"{len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
