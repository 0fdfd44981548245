#!/usr/bin/env bash
# Proves the Windows build under Wine:
#   1. PelsKari.auf is a PE32 DLL exporting GetFilterTable and importing only
#      KERNEL32, USER32, GDI32, SHLWAPI and msvcrt;
#   2. Wine's LineDDA visits the same points as the headless one;
#   3. the Windows test host's checks pass;
#   4. every scenario gives byte for byte the same frames, files and log
#      through the simulated host and through the plug-in under Wine.
# Needs the headless build (BUILD, default build/) and the Windows build
# (WIN_BUILD, default build-windows/); `make wine-test` makes both first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD:-$root/build}")
win_build=$(realpath -m "${WIN_BUILD:-$root/build-windows}")
out=$win_build/wine-test
. "$root/windows/wine-env.sh"

fail() {
    echo "wine-test: $*" >&2
    exit 1
}

auf=$win_build/PelsKari.auf
[ -f "$auf" ] || fail "no $auf (run make windows)"
[ -x "$build/tests/scenarios/pelskari_scenario" ] || fail "no headless scenario runner in $build (run make build)"

# ---- 1. the DLL as the editor sees it ----
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
dump=$("$objdump" -p "$auf")
grep -q '^Magic[[:space:]]*010b' <<<"$dump" || fail "not a PE32 image"
grep -qx $'\tDLL' <<<"$dump" || fail "not a DLL"
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/\]/ {print $NF}' | sed 1d)
[ "$exports" = "GetFilterTable" ] || fail "exports are [$exports], want only GetFilterTable"
imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$dump" | sort -u | tr '\n' ' ')
for dll in $imports; do
    case "$dll" in
    KERNEL32.DLL | USER32.DLL | GDI32.DLL | SHLWAPI.DLL | MSVCRT.DLL) ;;
    *) fail "imports $dll (all imports: $imports)" ;;
    esac
done
echo "ok   PelsKari.auf: PE32 DLL, export GetFilterTable, imports $imports"

# ---- 2..4 under Xvfb with one Wine server ----
wine_prefix_init
rm -rf "$out"
mkdir -p "$out"
export root build win_build out auf
xvfb-run -a -s "-screen 0 1280x800x24" bash -euo pipefail -c '
    . "$root/windows/wine-env.sh"
    wineserver -p
    trap "wineserver -k || true" EXIT
    status=0

    "$build/tests/scenarios/line_dda_points" >"$out/line_dda.headless"
    run_wine "$win_build/line_dda_points.exe" >"$out/line_dda.wine"
    if cmp -s "$out/line_dda.headless" "$out/line_dda.wine"; then
        echo "ok   LineDDA: $(wc -l <"$out/line_dda.wine") lines walked alike"
    else
        echo "FAIL LineDDA differs:"; diff "$out/line_dda.headless" "$out/line_dda.wine" | head -20; status=1
    fi

    if run_wine "$win_build/pelskari_win_host.exe" checks "$(wine_path "$auf")" >"$out/checks.log" 2>&1; then
        echo "ok   Windows test host: $(tail -n 1 "$out/checks.log")"
    else
        cat "$out/checks.log"; echo "FAIL Windows test host"; status=1
    fi

    for scn in "$root"/tests/scenarios/*.scn; do
        name=$(basename "$scn" .scn)
        for side in headless wine; do mkdir -p "$out/$side/$name"; done
        (cd "$out/headless/$name" && "$build/tests/scenarios/pelskari_scenario" "$scn") ||
            { echo "FAIL scenario $name: headless run failed"; status=1; continue; }
        # under Wine on the test host threads, and on a host without exec_multi_thread_func
        same=1
        for threads in default none; do
            run=$out/wine/$name/$threads
            mkdir -p "$run"
            cp "$scn" "$run/scenario.scn"
            arg=(); [ $threads = default ] || arg=("$threads")
            (cd "$run" && run_wine "$win_build/pelskari_win_host.exe" scenario "$(wine_path "$auf")" scenario.scn "${arg[@]}") ||
                { echo "FAIL scenario $name: run under Wine ($threads threads) failed"; same=0; continue; }
            rm "$run/scenario.scn"
            # only what the runs produced: out_* (frames, copies of written files, the log)
            a=$(cd "$out/headless/$name" && ls out_* | sort); b=$(cd "$run" && ls out_* | sort)
            [ "$a" = "$b" ] || { echo "FAIL scenario $name: different outputs ($threads threads)"; same=0; }
            for f in $a; do
                cmp -s "$out/headless/$name/$f" "$run/$f" 2>/dev/null || { echo "FAIL scenario $name: $f differs ($threads threads)"; same=0; }
            done
            [ $same = 1 ] || diff "$out/headless/$name/out_events.log" "$run/out_events.log" | head -20 || true
        done
        if [ $same = 1 ]; then
            echo "ok   scenario $name: $(echo $a | wc -w) outputs identical, with the host threads and without"
        else
            status=1
        fi
    done
    exit $status
' || fail "failed (details above; results in $out)"
echo "wine-test: all passed"
