#!/usr/bin/env python3
"""The studio on a long clip, driven over its HTTP API as the page drives it.

Starts `pelskari studio CLIP`, times how long it takes to open (the clip's
index made, the first frame shown), then steps through frames spread across
the clip and back, each step a POST /api/frame and the GET /api/picture the
page makes after it, and times, at frames spread across the clip: a seek to
a frame not held, the step on to the next frame, and the step back to the
frame just shown (held by the studio). Prints the medians and the studio's
peak resident memory (VmHWM of /proc/PID/status) at the end.

Make the clip with the ffmpeg program, for example 10 minutes of 1080p:
  ffmpeg -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 600 \\
         -c:v libx264 -preset ultrafast -pix_fmt yuv420p /tmp/long1080.mp4
  bench/studio_long_clip.py build/tools/pelskari /tmp/long1080.mp4
"""
import argparse
import json
import re
import statistics
import subprocess
import sys
import time
import urllib.request


def vm(pid, key):
    """A figure of /proc/PID/status in MiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


class Studio:
    def __init__(self, pelskari, clip):
        self.started = time.monotonic()
        self.process = subprocess.Popen([pelskari, "studio", clip], stdout=subprocess.PIPE, text=True)
        for line in self.process.stdout:
            m = re.match(r"open (http://[^/]+)/\?token=(\S+)", line)
            if m:
                break
        else:
            sys.exit("the studio did not start")
        self.opened = time.monotonic() - self.started
        self.base, self.token = m.group(1), m.group(2)
        self.page = json.loads(self.request("POST", "hello")[0])["page"]
        self.state = json.loads(self.request("GET", "state")[0])["state"]
        self.shown = 0

    def request(self, method, path, body=None, **query):
        """The reply's body and its X-State-Bytes header (0 when the reply is JSON alone)."""
        params = {"token": self.token, **({"page": self.page} if path != "hello" else {}), **query}
        url = f"{self.base}/api/{path}?" + "&".join(f"{k}={v}" for k, v in params.items())
        data = json.dumps(body).encode() if body is not None else (b"" if method == "POST" else None)
        req = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=600) as reply:
            return reply.read(), int(reply.headers.get("X-State-Bytes", "0"))

    def step(self, frame):
        """Shows a frame as the page does, the filter's output coming with the
        state; the seconds it took."""
        began = time.monotonic()
        reply, state_bytes = self.request("POST", "frame", {"frame": frame}, have=self.shown)
        state = json.loads(reply[:state_bytes] if state_bytes else reply)["state"]
        if state["frame"] != frame:
            sys.exit(f"asked for frame {frame}, shown {state['frame']}")
        if not state_bytes and state["picture"] != self.shown:
            self.request("GET", "picture", have=self.shown)
        self.shown = state["picture"]
        return time.monotonic() - began

    def end(self):
        peak, now = vm(self.process.pid, "VmHWM"), vm(self.process.pid, "VmRSS")
        self.request("POST", "bye")
        self.process.wait(timeout=60)
        return peak, now


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("pelskari")
    parser.add_argument("clip")
    parser.add_argument("--places", type=int, default=100, help="frames spread across the clip, walked there and back")
    parser.add_argument("--pairs", type=int, default=20, help="places where seek, next and back are timed")
    args = parser.parse_args()

    studio = Studio(args.pelskari, args.clip)
    frames = studio.state["clip"]["frames"]
    print(f"clip: {args.clip}, {studio.state['clip']['w']}x{studio.state['clip']['h']}, {frames} frames")
    print(f"open: {studio.opened:.2f} s (to the address printed)")
    print(f"resident after opening: {vm(studio.process.pid, 'VmRSS'):.0f} MiB")

    # there and back, over frames spread across the clip (not on key frames)
    places = [min(frames - 1, k * frames // args.places + 37) for k in range(args.places)]
    walk = [studio.step(n) for n in places + places[::-1]]

    # frames the walk did not show
    seek, on, back = [], [], []
    for k in range(args.pairs):
        n = (2 * k + 1) * frames // (2 * args.pairs) + 100
        while n in places or n + 1 in places:
            n += 3
        n = min(frames - 2, n)
        seek.append(studio.step(n))
        on.append(studio.step(n + 1))
        back.append(studio.step(n))
    peak, now = studio.end()

    def ms(values):
        return f"median {statistics.median(values) * 1000:.1f} ms (min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})"

    print(f"walk of {len(walk)} steps: {ms(walk)}")
    print(f"seek to a frame not held: {ms(seek)}")
    print(f"step on to the next frame: {ms(on)}")
    print(f"step back to the frame held: {ms(back)}")
    print(f"peak resident: {peak:.0f} MiB; at the end {now:.0f} MiB")


if __name__ == "__main__":
    main()
