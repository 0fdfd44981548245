#!/usr/bin/python3
"""bench/render_jobs.sh's Dask figure: a clip rendered in ranges on two local
Dask worker processes (one task each at a time) through
tools/distributed/render_ranges.py, joined; prints the wall seconds.

    dask_vs_jobs.py PELSKARI CLIP TABLES OUT THREADS [RANGES]
"""
import logging
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "distributed"))

import render_ranges  # noqa: E402
from distributed import Client, LocalCluster  # noqa: E402

# One range per worker: each range reads (and drops) the frames before it,
# so more ranges cost more reading.
RANGES = 2


def main():
    pelskari, clip, tables, out, threads = sys.argv[1:6]
    ranges = int(sys.argv[6]) if len(sys.argv) > 6 else RANGES
    opts = ["--tables", tables, "--grain", "16", "--round", "5", "--jobs", "1", "--threads", threads]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None,
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        start = time.time()
        render_ranges.render_on_cluster(client, pelskari, clip, out, opts, ranges=ranges)
        print("%.3f" % (time.time() - start))


if __name__ == "__main__":
    main()
