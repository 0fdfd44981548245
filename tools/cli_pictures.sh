#!/usr/bin/env bash
# Redraws the command line's pictures in docs/ from the demo's clip: what
# teach's preview shows after two clicks, and the alpha output of render laid
# over a new backdrop by ffmpeg, as the README's commands make them.
#
#   tools/cli_pictures.sh [BUILD]     (default build; needs ffmpeg)
set -euo pipefail
build=${1:-build}
pelskari=$build/tools/pelskari
command -v ffmpeg >/dev/null || { echo "cli_pictures: needs ffmpeg" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$pelskari" demo "$work/demo" >/dev/null 2>&1
"$pelskari" teach "$work/demo/clip.y4m" --color-width 20 --click 60,60,0 --click 330,30,6 \
    --save "$work/take1.kari" --preview docs/teach-preview.png
"$pelskari" render "$work/demo/clip.y4m" "$work/cut.y4m" --tables "$work/demo/clip_ColorTable.kari" \
    --corrections "$work/demo/clip_HandWork.csv" --round 5 --alpha
ffmpeg -nostdin -v error -y -f lavfi -i "gradients=s=640x360:c0=orange:c1=purple:seed=1" -i "$work/cut.y4m" \
    -filter_complex "[0][1]overlay=shortest=1,select=eq(n\,12)" -frames:v 1 docs/alpha-over-backdrop.png
echo "cli_pictures: wrote docs/teach-preview.png and docs/alpha-over-backdrop.png"
