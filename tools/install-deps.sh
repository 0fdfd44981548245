#!/usr/bin/env bash
# Installs the Debian packages a job needs and the machine lacks; the one list
# of them, used by `make` and by CI alike.
#
#   tools/install-deps.sh [--optional] GROUP...
#
# Groups:
#   build    what `make build` (and so `make demo`, `make test`) compiles with
#            (the studio is skipped where its libraries are missing)
#   test     what the tests use beyond the build (peers they compare with)
#   optional peers that only benchmarks compare with (the build works without)
#   fuzz     the clang build of the fuzz targets
#   windows  the mingw-w64 cross build and Wine to run it
#   browser  the studio's page tests: Debian's chromium and node, and a
#            Japanese font (IPA Gothic, far smaller than Noto CJK) for the
#            filter's labels in the page and its screenshots
#   npm      npm, for a node that came without it
#   distributed  Dask distributed, for render in ranges over a cluster
#            (tools/distributed) and its test
#
# Where packages cannot be installed (no network, no root and no sudo), it says
# which are missing and exits 0 for the build and test groups, so the build can
# go on and skip what needs them; it fails for the others, whose jobs cannot
# run, unless --optional says that the caller skips what needs them too.
set -euo pipefail

packages_of() {
    case "$1" in
        build) echo libpng-dev pkg-config libcpp-httplib-dev nlohmann-json3-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ;;
        test) echo ffmpeg ;;
        optional) echo libopencv-dev ;;
        fuzz) echo clang libclang-rt-14-dev ;;
        browser) echo chromium nodejs fonts-ipafont-gothic ;;
        npm) echo npm ;;
        distributed) echo python3-distributed ;;
        windows) echo g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 xvfb xauth locales ;;
        *) echo "install-deps: unknown group '$1'" >&2; return 1 ;;
    esac
}

optional=0
if [ "${1:-}" = --optional ]; then
    optional=1
    shift
fi
[ $# -gt 0 ] || { echo "usage: tools/install-deps.sh [--optional] GROUP..." >&2; exit 2; }

need=()
strict=0
for group in "$@"; do
    list=$(packages_of "$group")
    case "$group" in build | test) ;; *) [ "$optional" = 1 ] || strict=1 ;; esac
    for p in $list; do
        dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
    done
done
[ ${#need[@]} -gt 0 ] || exit 0

for p in "${need[@]}"; do
    case "$p" in
        *:i386) dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1 ;;
    esac
done

if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=(sudo -n)
else
    echo "install-deps: missing ${need[*]}; cannot install them without root" >&2
    exit "$strict"
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${need[*]}" >&2
[ -z "${need_i386:-}" ] || "${SUDO[@]}" dpkg --add-architecture i386
if ! { "${SUDO[@]}" apt-get update -qq && "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"; } >&2; then
    echo "install-deps: could not install ${need[*]}" >&2
    exit "$strict"
fi
