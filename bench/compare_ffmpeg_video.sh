#!/usr/bin/env bash
# pelskari render on a video file beside the ffmpeg program doing the same
# job, in one run on one machine:
#
#   bench/compare_ffmpeg_video.sh [BUILD] [FRAMES] [RUNS]
#
# Makes a 1920x1080 H.264 green-screen clip (FRAMES frames, default 120, at
# 25 fps, yuv420p, B-frames), teaches a table by four clicks on the
# background, and times, each RUNS times (default 3, the median shown):
#   - pelskari render in.mp4 out.mov --alpha (keying only: ProRes 4444 with
#     alpha, decoder and encoder threads on), on the default workers and in
#     one process (--jobs 1);
#   - ffmpeg -i in.mp4 -vf colorkey=...,format=yuva444p10le -c:v prores_ks
#     out.mov, the same job by the ffmpeg program;
#   - ffmpeg's plain decode + encode of the same file to ProRes 4444 with
#     alpha (format=yuva444p10le, no keying): the codecs' own cost, with an
#     alpha plane that is all opaque, which ProRes codes for next to nothing;
#   - the same with pelskari's own matte as the alpha (alphamerge of the
#     --matte render, read from FFV1): the codecs' cost for the keyed
#     picture pelskari writes.
# Peak memory is that of the last run of each: the largest sum of the
# proportional set sizes (PSS, shared pages counted once) of the process and
# its children (render's workers), sampled every 50 ms.
# Skips with a message when ffmpeg is not installed or pelskari was built
# without FFmpeg's libraries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
frames=${2:-120}
runs=${3:-3}
pelskari=$build/tools/pelskari

if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "compare_ffmpeg_video: ffmpeg is not installed; skipping"
    exit 0
fi
[ -x "$pelskari" ] || { echo "compare_ffmpeg_video: no $pelskari (run make build)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelskari-video.XXXXXX")
trap 'rm -rf "$work"' EXIT
key_colour=0x3caa32
w=1920 h=1080 sw=768 sh=648
ffmpeg -v error -y -f lavfi -i "color=c=$key_colour:s=${w}x${h}:r=25,noise=alls=12:allf=t+u,format=yuv420p[bg];
testsrc2=s=${sw}x${sh}:r=25,format=yuv420p[fg];[bg][fg]overlay=$(((w - sw) / 2)):$(((h - sh) / 2))" \
    -frames:v "$frames" -c:v libx264 -preset medium -crf 18 -bf 3 -g 50 -pix_fmt yuv420p "$work/in.mp4"
if ! "$pelskari" teach "$work/in.mp4" --click $((w / 20)),$((h / 20)) --click $((w - w / 20)),$((h / 2)) \
    --click $((w / 6)),$((h - h / 20)) --click $((w - w / 6)),$((h / 8)) --save "$work/t.kari" >/dev/null 2>"$work/err"; then
    if grep -q "built without FFmpeg's libraries" "$work/err"; then
        echo "compare_ffmpeg_video: pelskari was built without FFmpeg's libraries; skipping"
        exit 0
    fi
    cat "$work/err" >&2
    exit 1
fi

# The peak PSS in MB of process $1 and its children while it runs.
peak_pss() {
    local pid=$1 peak=0 total p v
    while kill -0 "$pid" 2>/dev/null; do
        total=0
        for p in "$pid" $(pgrep -P "$pid" 2>/dev/null); do
            v=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || true)
            total=$((total + ${v:-0}))
        done
        [ "$total" -gt "$peak" ] && peak=$total
        sleep 0.05
    done
    echo $((peak / 1024))
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
time_runs() {  # prints the median fps and the peak memory (MB) of the last run
    local fps=() start end pid peak
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>"$work/err" &
        pid=$!
        peak=$(peak_pss "$pid")
        wait "$pid" || { cat "$work/err" >&2; echo "n/a n/a"; return; }
        end=$(date +%s.%N)
        fps+=("$(awk -v n="$frames" -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", n / (b - a)}')")
    done
    printf '%s %s\n' "$(printf '%s\n' "${fps[@]}" | median)" "$peak"
}

echo "1080p H.264 in, ProRes 4444 with alpha out: $frames frames, median of $runs runs, $(nproc) cores"
echo "(a shared machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the start)"
echo
printf '| %-52s | %8s | %8s |\n' run fps "peak MB"
printf '|%s|%s|%s|\n' ------------------------------------------------------ ---------- ----------
row() { printf '| %-52s | %8s | %8s |\n' "$1" $2; }
pk=$(time_runs "$pelskari" render "$work/in.mp4" "$work/out.mov" --tables "$work/t.kari" --alpha)
pk1=$(time_runs "$pelskari" render "$work/in.mp4" "$work/out.mov" --tables "$work/t.kari" --alpha --jobs 1)
ck=$(time_runs ffmpeg -v error -y -i "$work/in.mp4" -vf "colorkey=$key_colour:0.3:0.1,format=yuva444p10le" -c:v prores_ks -profile:v 4444 "$work/out_ck.mov")
plain=$(time_runs ffmpeg -v error -y -i "$work/in.mp4" -vf format=yuva444p10le -c:v prores_ks -profile:v 4444 "$work/out_plain.mov")
"$pelskari" render "$work/in.mp4" "$work/matte.mkv" --tables "$work/t.kari" --matte >/dev/null 2>&1
same=$(time_runs ffmpeg -v error -y -i "$work/in.mp4" -i "$work/matte.mkv" -filter_complex \
    "[1:v]format=gray[a];[0:v][a]alphamerge,format=yuva444p10le" -c:v prores_ks -profile:v 4444 "$work/out_same.mov")
row "pelskari render in.mp4 out.mov --alpha (key only)" "$pk"
row "the same, one process (--jobs 1)" "$pk1"
row "ffmpeg colorkey + prores_ks yuva444p10le" "$ck"
row "ffmpeg decode + prores_ks yuva444p10le (no keying)" "$plain"
row "the same, pelskari's matte as the alpha (alphamerge)" "$same"
echo
ratio() { awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN {printf "%.2f", a / b}'; }
echo "pelskari (default jobs) fps over ffmpeg colorkey: $(ratio "$pk" "$ck"); over ffmpeg plain: $(ratio "$pk" "$plain");"
echo "over the plain codecs with pelskari's matte: $(ratio "$pk" "$same")"
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
