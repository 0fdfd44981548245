# Sourced by the Wine scripts: a 32-bit Wine prefix of our own, created once,
# with a virtual desktop (no window manager needed, windows appear at once),
# and the Japanese locale, from which Wine takes the ANSI code page 932.
: "${win_build:?}"
export WINEPREFIX=${WINEPREFIX:-$win_build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Runs a Windows program with the Windows-932 code page; carriage returns dropped.
run_wine() {
    env LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 wine "$@" | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# A path as the Windows side writes it (Wine's drive Z: is the root).
wine_path() { printf 'Z:%s' "$1"; }

wine_prefix_init() {
    if [ ! -f "$WINEPREFIX/.pelskari-ready" ]; then
        echo "initialising Wine prefix $WINEPREFIX (once)"
        rm -rf "$WINEPREFIX"
        env LC_ALL=ja_JP.UTF-8 wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x800 /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.pelskari-ready"
    fi
}
