#!/usr/bin/python3
"""The Dask path end to end: a scheduler and two worker processes on
127.0.0.1 render a clip in ranges through a pelskari that fails each range's
first try (so the scheduler's retries are what carries the render), and the
joined output equals one render byte for byte; a range that always fails
fails the render and leaves no OUT.

    test_render_ranges.py PELSKARI

Exits 77 (skipped) where python3-distributed is missing.
"""

import logging
import os
import random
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

    print(f"{len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
