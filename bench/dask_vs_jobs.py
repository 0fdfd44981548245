#!/usr/bin/python3
"""A clip rendered in ranges on two local Dask worker processes (one task
each at a time) through tools/distributed/render_ranges.py and joined,
against the same clip on `render --jobs 2` with the same threads.

    dask_vs_jobs.py PELSKARI CLIP TABLES OUT THREADS [RANGES]
        prints the wall seconds of one Dask render (bench/render_jobs.sh)
    dask_vs_jobs.py --pairs N [--driver DIR] PELSKARI CLIP TABLES OUT THREADS [RANGES]
        N pairs, each --jobs 2 then Dask, after one pair not counted; prints
        each pair, the medians, the median of the ratios and the load
        averages before and after, and whether the outputs are the same bytes

The cluster is started once, before the pairs: what is timed is the render
on a running cluster. --driver takes render_ranges.py from DIR instead (an
older one, to pair it against).
"""
import argparse
import filecmp
import logging
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# Ranges by default: what the driver chooses for the cluster.
DEFAULT_RANGES = 0


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--pairs", type=int, default=0)
    p.add_argument("--driver", default=os.path.join(HERE, "..", "tools", "distributed"))
    p.add_argument("pelskari")
    p.add_argument("clip")
    p.add_argument("tables")
    p.add_argument("out")
    p.add_argument("threads")
    p.add_argument("ranges", type=int, nargs="?", default=DEFAULT_RANGES)
    a = p.parse_args()
    sys.path.insert(0, os.path.abspath(a.driver))
    import render_ranges  # noqa: E402
    from distributed import Client, LocalCluster  # noqa: E402

    opts = ["--tables", a.tables, "--grain", "16", "--round", "5", "--threads", a.threads]
    jobs_out = a.out + ".jobs2.y4m"
    jobs_command = [a.pelskari, "render", a.clip, jobs_out, "--jobs", "2"] + opts
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None,
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        ranges = a.ranges if a.ranges else None

        def dask():
            start = time.time()
            render_ranges.render_on_cluster(client, a.pelskari, a.clip, a.out, opts + ["--jobs", "1"],
                                            ranges=ranges or render_ranges.default_ranges(client))
            return time.time() - start

        def jobs2():
            start = time.time()
            subprocess.run(jobs_command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.time() - start

        if a.pairs <= 0:
            print("%.3f" % dask())
            return
        load_before = load_average()
        jobs2(), dask()  # not counted: the files in the page cache, the workers warm
        rows = []
        for k in range(a.pairs):
            j, d = jobs2(), dask()
            rows.append((j, d))
            print("pair %d: --jobs 2 %.3f s, Dask %.3f s, ratio %.3f" % (k + 1, j, d, d / j), flush=True)
        same = filecmp.cmp(a.out, jobs_out, shallow=False)
        os.unlink(jobs_out)
        print("median: --jobs 2 %.3f s, Dask %.3f s; median ratio %.3f (min %.3f, max %.3f); %s" % (
            statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows),
            statistics.median(r[1] / r[0] for r in rows), min(r[1] / r[0] for r in rows),
            max(r[1] / r[0] for r in rows), "the same bytes" if same else "DIFFERENT bytes"))
        print("load average before %s, after %s" % (load_before, load_average()))


if __name__ == "__main__":
    main()
