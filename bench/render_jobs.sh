#!/usr/bin/env bash
# pelskari render on worker processes (--jobs) and on a local Dask cluster, in
# one run on one machine, as a Markdown table for bench/RESULTS.md:
#   - 1080p --grain 16 --round 5: fps at the default jobs, and fps and the
#     speed-up over one process (--jobs 1, today's default) by worker count;
#   - 3840x2160, the same, default jobs and one process;
#   - a 1080p clip whose every tenth frame is pure noise: its total time
#     against (the noise frames alone in one process) / jobs + (the rest on
#     the same jobs);
#   - render_ranges.py on two local Dask workers against --jobs 2.
# Every run reads a YUV4MPEG2 file and writes one; each figure is the median
# of RUNS runs (default 3). Not a test: figures only.
#
#   bench/render_jobs.sh [BUILD_DIR] [FRAMES] [RUNS]
#
# With BEFORE=OTHER_BUILD_DIR, only the 1080p table, each line as pairs:
# OTHER's pelskari and this one's in turn, RUNS pairs, the ratio taken
# pair by pair (so that the machine's drift cancels); beside each line the
# load averages and the hypervisor's steal time (/proc/stat) during it, and
# the speed-up over one process and over one single-threaded worker
# (--jobs 1 --threads 1), since one process is itself multi-threaded.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
frames=${2:-240}
runs=${3:-3}
pelskari=$build/tools/pelskari
[ -x "$pelskari" ] || { echo "render_jobs: no $pelskari (run make build)" >&2; exit 1; }
before=${BEFORE:+$(realpath -m "$BEFORE")/tools/pelskari}
[ -z "$before" ] || [ -x "$before" ] || { echo "render_jobs: no $before" >&2; exit 1; }
command -v ffmpeg >/dev/null 2>&1 || { echo "render_jobs: ffmpeg is not installed; skipping"; exit 0; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelskari-jobs.XXXXXX")
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
key_colour=0x3caa32
clean="--grain 16 --round 5"

make_clip() {  # W H FRAMES FILE
    local w=$1 h=$2 sw=$(($1 * 2 / 5)) sh=$(($2 * 3 / 5))
    ffmpeg -v error -y -f lavfi -i "color=c=$key_colour:s=${w}x${h}:r=25,noise=alls=12:allf=t+u,format=yuv420p[bg];
testsrc2=s=${sw}x${sh}:r=25,format=yuv420p[fg];[bg][fg]overlay=$(((w - sw) / 2)):$(((h - sh) / 2))" \
        -frames:v "$3" -pix_fmt yuv420p -f yuv4mpegpipe "$4"
}
teach() {  # CLIP W H TABLES
    "$pelskari" teach "$1" --click $(($2 / 20)),$(($3 / 20)) --click $(($2 - $2 / 20)),$(($3 / 2)) \
        --click $(($2 / 6)),$(($3 - $3 / 20)) --click $(($2 - $2 / 6)),$(($3 / 8)) --save "$4" >/dev/null 2>&1
}
seconds() {  # COMMAND...: the median wall seconds of $runs runs
    local start end r times=()
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; echo nan; return; }
        end=$(date +%s.%N)
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
fps() { awk -v n="$1" -v s="$2" 'BEGIN {printf "%.1f", n / s}'; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
wall() {  # COMMAND...: its wall seconds, once
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; echo nan; return; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}'
}
cpu_ticks() { awk '/^cpu / {t = 0; for (i = 2; i <= NF; i++) t += $i; print t, $9}' /proc/stat; }
loads() { cut -d' ' -f1-3 /proc/loadavg; }

# OPTIONS...: $runs pairs of the 1080p render, the other build's first; sets
# b_s and a_s (median seconds) and pair (median of after / before) and
# prints where the load and the steal time were.
paired() {
    local k tb ta rb=() ra=() rr=() t0 t1 load0
    load0=$(loads)
    t0=$(cpu_ticks)
    for ((k = 0; k < runs; k++)); do
        tb=$(wall "$before" render "$work/hd.y4m" "$work/out.y4m" --tables "$work/hd.kari" $clean "$@")
        ta=$(wall "$pelskari" render "$work/hd.y4m" "$work/out.y4m" --tables "$work/hd.kari" $clean "$@")
        rb+=("$tb") ra+=("$ta") rr+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.4f", a / b}')")
    done
    t1=$(cpu_ticks)
    b_s=$(printf '%s\n' "${rb[@]}" | median)
    a_s=$(printf '%s\n' "${ra[@]}" | median)
    pair=$(printf '%s\n' "${rr[@]}" | median)
    steal=$(awk -v a="$t0" -v b="$t1" 'BEGIN {split(a, x, " "); split(b, y, " "); printf "%d -> %d (%.1f %%)", x[2], y[2], 100 * (y[2] - x[2]) / (y[1] - x[1])}')
    where="load $load0 -> $(loads), steal $steal"
}

echo "pelskari render --jobs, $frames frames at 1080p and $((frames / 4)) at 2160p, median of $runs runs, $cores cores"
echo "(a shared machine: \`uptime\` at the start: $(uptime))"
echo
make_clip 1920 1080 "$frames" "$work/hd.y4m"
teach "$work/hd.y4m" 1920 1080 "$work/hd.kari"
hd=("$pelskari" render "$work/hd.y4m" "$work/out.y4m" --tables "$work/hd.kari" $clean)

if [ -n "$before" ]; then
    echo "Pairs: $before, then $pelskari; fps from the medians; speed-up over one process and over one single-threaded worker, each build against its own"
    echo
    echo "| 1080p --grain 16 --round 5 | fps before | fps after | wall after / before (pairs) | speed-up over one process (before / after) | over one single-threaded worker | during the line |"
    echo "|---|---|---|---|---|---|---|"
    paired --jobs 1 --threads 1
    single_b=$b_s single_a=$a_s
    echo "| --jobs 1 --threads 1 | $(fps "$frames" "$b_s") | $(fps "$frames" "$a_s") | $pair | | | $where |"
    paired --jobs 1
    one_b=$b_s one_a=$a_s
    echo "| one process (--jobs 1) | $(fps "$frames" "$b_s") | $(fps "$frames" "$a_s") | $pair | 1.00 / 1.00 |" \
        "$(awk -v a="$single_b" -v b="$b_s" -v c="$single_a" -v d="$a_s" 'BEGIN {printf "%.2f / %.2f", a / b, c / d}') | $where |"
    for line in "default" "2 $((cores / 2))" "4 $((cores / 4))" "7 $((cores / 7))" "10 $((cores / 10))" "15 $((cores / 15))"; do
        if [ "$line" = default ]; then
            set --
        else
            set -- $line
            [ "$1" -le "$cores" ] && [ "$2" -ge 1 ] || continue
            set -- --jobs "$1" --threads "$2"
        fi
        paired "$@"
        echo "| ${*:-default} | $(fps "$frames" "$b_s") | $(fps "$frames" "$a_s") | $pair |" \
            "$(awk -v a="$one_b" -v b="$b_s" -v c="$one_a" -v d="$a_s" 'BEGIN {printf "%.2f / %.2f", a / b, c / d}') |" \
            "$(awk -v a="$single_b" -v b="$b_s" -v c="$single_a" -v d="$a_s" 'BEGIN {printf "%.2f / %.2f", a / b, c / d}') | $where |"
    done
    exit 0
fi

printf '| %-44s | %8s | %8s |\n' "1080p --grain 16 --round 5" fps speed-up
printf '|%s|%s|%s|\n' ---------------------------------------------- ---------- ----------
one=$(seconds "${hd[@]}" --jobs 1)
printf '| %-44s | %8s | %8s |\n' "one process (--jobs 1, $cores threads)" "$(fps "$frames" "$one")" 1.00
default=$(seconds "${hd[@]}")
printf '| %-44s | %8s | %8s |\n' "default jobs" "$(fps "$frames" "$default")" \
    "$(awk -v a="$one" -v b="$default" 'BEGIN {printf "%.2f", a / b}')"
for jobs in 2 4 7 10 15; do
    [ "$jobs" -le "$cores" ] || continue
    threads=$((cores / jobs))
    s=$(seconds "${hd[@]}" --jobs "$jobs" --threads "$threads")
    printf '| %-44s | %8s | %8s |\n' "--jobs $jobs --threads $threads" "$(fps "$frames" "$s")" \
        "$(awk -v a="$one" -v b="$s" 'BEGIN {printf "%.2f", a / b}')"
done
echo

# W H FRAMES NAME: a clip of that size, one process against the default
# jobs; its render command left in `sized` for more runs.
one_and_default() {
    local one default
    make_clip "$1" "$2" "$3" "$work/$4.y4m"
    teach "$work/$4.y4m" "$1" "$2" "$work/$4.kari"
    sized=("$pelskari" render "$work/$4.y4m" "$work/out.y4m" --tables "$work/$4.kari" $clean)
    one=$(seconds "${sized[@]}" --jobs 1)
    default=$(seconds "${sized[@]}")
    echo "${1}x$2 --grain 16 --round 5: one process $(fps "$3" "$one") fps, default jobs $(fps "$3" "$default") fps"
}

uhd_frames=$((frames / 4))
one_and_default 3840 2160 "$uhd_frames" uhd
for jobs in 4 10; do
    [ "$jobs" -le "$cores" ] || continue
    s=$(seconds "${sized[@]}" --jobs "$jobs" --threads $((cores / jobs)))
    echo "  --jobs $jobs --threads $((cores / jobs)): $(fps "$uhd_frames" "$s") fps"
done
rm -f "$work/uhd.y4m"
echo

# Every tenth frame pure noise: the worst case for edge rounding.
noise_frames=$((frames / 2))
python3 - "$work/hd.y4m" "$work" "$noise_frames" <<'EOF'
import os, sys
src, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(src, "rb") as f:
    header = f.readline()
    body = f.read()
w = int(header.split(b" W")[1].split()[0]); h = int(header.split(b" H")[1].split()[0])
frame = 6 + w * h * 3 // 2
frames = [body[k * frame:(k + 1) * frame] for k in range(len(body) // frame)]
outs = {name: open(os.path.join(work, name), "wb") for name in ("mixed.y4m", "noise.y4m", "rest.y4m")}
for o in outs.values():
    o.write(header)
for n in range(count):
    if n % 10 == 0:
        data = b"FRAME\n" + os.urandom(frame - 6)
        outs["mixed.y4m"].write(data)
        outs["noise.y4m"].write(data)
    else:
        data = frames[n % len(frames)]
        outs["mixed.y4m"].write(data)
        outs["rest.y4m"].write(data)
EOF
jobs_default=$((cores / 2 > 0 ? cores / 2 : 1))  # as render chooses at 1080p with memory to spare
mixed=("$pelskari" render "$work/mixed.y4m" "$work/out.y4m" --tables "$work/hd.kari" $clean)
t_mixed=$(seconds "${mixed[@]}")
t_noise=$(seconds "$pelskari" render "$work/noise.y4m" "$work/out.y4m" --tables "$work/hd.kari" $clean --jobs 1)
t_rest=$(seconds "$pelskari" render "$work/rest.y4m" "$work/out.y4m" --tables "$work/hd.kari" $clean)
t_mixed1=$(seconds "${mixed[@]}" --jobs 1)
echo "Every tenth frame noise, $noise_frames frames at 1080p: one process $t_mixed1 s; default jobs ($jobs_default) $t_mixed s;"
echo "the noise frames alone in one process $t_noise s, the rest alone on the default jobs $t_rest s:"
echo "goal $(awk -v n="$t_noise" -v j="$jobs_default" -v r="$t_rest" 'BEGIN {printf "%.3f", n / j + r}') s (noise / jobs + rest)"
echo

# Dask: two local worker processes, one thread each, against --jobs 2.
py=/usr/bin/python3
if [ -x "$py" ] && "$py" -c 'import distributed' 2>/dev/null; then
    half=$((cores / 2 > 0 ? cores / 2 : 1))
    t_jobs2=$(seconds "${hd[@]}" --jobs 2 --threads "$half")
    t_dask=$("$py" "$root/bench/dask_vs_jobs.py" "$pelskari" "$work/hd.y4m" "$work/hd.kari" "$work/dask.y4m" "$half")
    cmp -s "$work/dask.y4m" "$work/out.y4m" && same="the same bytes" || same="DIFFERENT bytes"
    echo "Dask, two local workers (2 ranges, each --jobs 1 --threads $half, joined): $t_dask s;" \
        "--jobs 2 --threads $half: $t_jobs2 s; ratio $(awk -v a="$t_dask" -v b="$t_jobs2" 'BEGIN {printf "%.2f", a / b}') ($same)"
else
    echo "Dask: skipped (python3-distributed is not installed)"
fi
echo
# Frames under 480 x 270 stay in one process by default; just above, the
# default against one process.
one_and_default 480 270 "$frames" small
echo
echo "(\`uptime\` at the end: $(uptime))"
