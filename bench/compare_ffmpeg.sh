#!/usr/bin/env bash
# pelskari render side by side with ffmpeg's colorkey, in one run on one machine:
#
#   bench/compare_ffmpeg.sh [BUILD] [FRAMES] [RUNS]
#
# Makes a green-screen clip at 1920x1080 (FRAMES frames, default 120) and at
# 3840x2160 (half as many, to keep the files within a few GB), YUV4MPEG2
# 4:2:0, teaches a table file by four clicks on the
# background, and times, each RUNS times (default 3, the median is shown):
#   - pelskari render, key only and with grain 16 + rounding 5, on the
#     machine's cores and on one thread;
#   - ffmpeg -vf colorkey with its default threads and with one thread;
# all reading the clip from a YUV4MPEG2 file and writing one (ffmpeg writes
# the keyed picture as yuva444p, the form its colorkey result keeps the key
# in). Peak memory is that of one pelskari run. Then the filter's stages
# at 1, 2, 4 and 8 threads from bench_keying.
# Skips with a message when ffmpeg is not installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
frames=${2:-120}
runs=${3:-3}
pelskari=$build/tools/pelskari

if ! command -v ffmpeg >/dev/null 2>&1; then
    echo "compare_ffmpeg: ffmpeg is not installed; skipping the side-by-side comparison"
    exit 0
fi
[ -x "$pelskari" ] || { echo "compare_ffmpeg: no $pelskari (run make build)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelskari-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

key_colour=0x3caa32
cores=$(nproc)

# A noisy green background and a colourful subject in the middle.
make_clip() {  # W H FILE
    local w=$1 h=$2 sw=$(($1 * 2 / 5)) sh=$(($2 * 3 / 5))
    ffmpeg -v error -y -f lavfi -i "color=c=$key_colour:s=${w}x${h}:r=25,noise=alls=12:allf=t+u,format=yuv420p[bg];
testsrc2=s=${sw}x${sh}:r=25,format=yuv420p[fg];[bg][fg]overlay=$(((w - sw) / 2)):$(((h - sh) / 2))" \
        -frames:v "$frames" -pix_fmt yuv420p -f yuv4mpegpipe "$3"
}

# Median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Runs a command RUNS times; prints the median fps and the peak memory (MB) of the last run.
time_runs() {
    local fps=() start end
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s.%N)
        /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; echo "n/a n/a"; return; }
        end=$(date +%s.%N)
        fps+=("$(awk -v n="$frames" -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", n / (b - a)}')")
    done
    printf '%s %s\n' "$(printf '%s\n' "${fps[@]}" | median)" "$(awk '{printf "%.0f", $1 / 1024}' "$work/mem")"
}

echo "pelskari render and ffmpeg colorkey, $frames frames at 1080p and $(((frames + 1) / 2)) at 2160p, median of $runs runs, $cores cores"
echo "(a shared machine: load average $(cut -d' ' -f1-3 /proc/loadavg) at the start)"
echo
printf '| %-9s | %-42s | %8s | %8s |\n' size run fps "peak MB"
printf '|%s|%s|%s|%s|\n' ----------- -------------------------------------------- ---------- ----------
all_frames=$frames
for size in 1920x1080 3840x2160; do
    w=${size%x*} h=${size#*x}
    frames=$all_frames
    [ "$size" = 1920x1080 ] || frames=$(((all_frames + 1) / 2))
    clip=$work/in_$size.y4m
    make_clip "$w" "$h" "$clip"
    "$pelskari" teach "$clip" --click $((w / 20)),$((h / 20)) --click $((w - w / 20)),$((h / 2)) \
        --click $((w / 6)),$((h - h / 20)) --click $((w - w / 6)),$((h / 8)) --save "$work/t.kari" >/dev/null 2>"$work/err" ||
        { echo "pelskari teach failed at $size: $(cat "$work/err")" >&2; rm -f "$work/t.kari"; }
    row() { printf '| %-9s | %-42s | %8s | %8s |\n' "$size" "$1" $2; }
    row "pelskari key only ($cores threads)" "$(time_runs "$pelskari" render "$clip" "$work/out.y4m" --tables "$work/t.kari")"
    row "pelskari key only (1 thread)" "$(time_runs "$pelskari" render "$clip" "$work/out.y4m" --tables "$work/t.kari" --threads 1)"
    row "pelskari grain 16 + round 5 ($cores threads)" "$(time_runs "$pelskari" render "$clip" "$work/out.y4m" --tables "$work/t.kari" --grain 16 --round 5)"
    row "pelskari grain 16 + round 5 (1 thread)" "$(time_runs "$pelskari" render "$clip" "$work/out.y4m" --tables "$work/t.kari" --grain 16 --round 5 --threads 1)"
    ck="colorkey=$key_colour:0.3:0.1"
    row "ffmpeg colorkey (default threads)" "$(time_runs ffmpeg -v error -y -i "$clip" -vf "$ck" -pix_fmt yuva444p -strict -1 -f yuv4mpegpipe "$work/out_ff.y4m")"
    row "ffmpeg colorkey (1 thread)" "$(time_runs ffmpeg -v error -y -threads 1 -filter_threads 1 -i "$clip" -vf "$ck" -pix_fmt yuva444p -strict -1 -f yuv4mpegpipe "$work/out_ff.y4m")"
    rm -f "$clip" "$work"/out*.y4m
done

stages=$build/bench/bench_keying
if [ -x "$stages" ]; then
    echo
    echo "The filter's stages by host threads (bench_keying, medians of 5; ms per 1920x1080 frame):"
    "$stages" --benchmark_filter='BM_StageThreads' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=console 2>/dev/null | awk '/_median/ {label = ""; for (i = 7; i <= NF; i++) label = label " " $i;
            printf "  %-45s %8.2f ms\n", label, $2}' || echo "(no stage benchmarks in $stages)"
fi
echo
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
