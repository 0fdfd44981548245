#!/usr/bin/env bash
# Regenerates the pictures in docs/: the filter window with the module's
# buttons, and the preview with a keyed frame, taken from the Windows test
# host running windows/screenshots.scn under Wine in Xvfb.
# Needs the Windows build (WIN_BUILD, default build-windows/) and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win_build=$(realpath -m "${WIN_BUILD:-$root/build-windows}")
. "$root/windows/wine-env.sh"
command -v import >/dev/null || { echo "screenshots: needs ImageMagick's import" >&2; exit 1; }
work=$win_build/screenshots
rm -rf "$work" && mkdir -p "$work" "$root/docs"
cp "$root/windows/screenshots.scn" "$work/scenario.scn"
wine_prefix_init
# Japanese faces for the pictures (fonts-ipafont-gothic): the buttons ask for
# "ＭＳ Ｐゴシック", the host's controls get the GUI font of the Japanese locale.
fc-list :lang=ja family | grep -q IPAPGothic || echo "screenshots: without fonts-ipafont-gothic the Japanese texts show as boxes" >&2
for face in "ＭＳ Ｐゴシック" "MS PGothic" "MS UI Gothic" "ＭＳ ゴシック" "MS Gothic"; do
    wine_env wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d IPAPGothic /f >/dev/null 2>&1
done
wineserver -w
export root win_build work
xvfb-run -a -s "-screen 0 1280x800x24" bash -euo pipefail -c '
    . "$root/windows/wine-env.sh"
    cd "$work"
    wine_env wine "$win_build/pelskari_win_host.exe" show "$(wine_path "$win_build/PelsKari.auf")" \
        scenario.scn >shown.log &
    for i in $(seq 1 600); do grep -q "^ready" shown.log 2>/dev/null && break; sleep 0.1; done
    read -r _ _ main _ filter < <(tr -d "\r" <shown.log) || { echo "the test host did not get ready" >&2; exit 1; }
    import -window root -crop "$filter" +repage "$root/docs/filter-window.png"
    import -window root -crop "$main" +repage "$root/docs/keyed-frame.png"
    touch shown.done
    wait
    wineserver -k || true
'
echo "screenshots: docs/filter-window.png docs/keyed-frame.png"
