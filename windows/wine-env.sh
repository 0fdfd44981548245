# Sourced by the Wine scripts: a 32-bit Wine prefix of our own, created once,
# with a virtual desktop (no window manager needed, windows appear at once),
# and the Japanese locale: Wine takes the ANSI code page (932) from it, and the
# C library's UTF-8 form of it lets Wine name files with Japanese characters.
# The locale is compiled into the build folder, so nothing system-wide changes.
: "${win_build:?}"
export WINEPREFIX=${WINEPREFIX:-$win_build/wineprefix}
wine_locales=$win_build/locale
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

wine_env() { env LOCPATH="$wine_locales" LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 "$@"; }

# Runs a Windows program with the Windows-932 code page; carriage returns
# dropped. A program that hangs is stopped (the test host has its own watchdog too).
run_wine() {
    wine_env timeout 300 wine "$@" | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# A path as the Windows side writes it (Wine's drive Z: is the root).
wine_path() { printf 'Z:%s' "$1"; }

wine_prefix_init() {
    if [ ! -f "$wine_locales/ja_JP.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$wine_locales"
        localedef -i ja_JP -f UTF-8 "$wine_locales/ja_JP.UTF-8" >/dev/null 2>&1 || true
        [ -f "$wine_locales/ja_JP.UTF-8/LC_CTYPE" ] || { echo "cannot compile the ja_JP.UTF-8 locale (package locales)" >&2; return 1; }
    fi
    if [ ! -f "$WINEPREFIX/.pelskari-ready" ]; then
        echo "initialising Wine prefix $WINEPREFIX (once)"
        rm -rf "$WINEPREFIX"
        wine_env wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x800 /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.pelskari-ready"
    fi
}
