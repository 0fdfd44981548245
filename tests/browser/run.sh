#!/bin/sh
# The studio's tests in a real browser, run by CTest with the pelskari to test.
# Skipped (status 77) where Debian's chromium, node or the npm packages of this
# folder are missing: `tools/install-deps.sh browser` and `npm ci` here bring them.
cd "$(dirname "$0")" || exit 1
skip() {
    echo "skipped: $1"
    exit 77
}
command -v node >/dev/null 2>&1 || skip "no node (tools/install-deps.sh browser)"
command -v chromium >/dev/null 2>&1 || command -v chromium-browser >/dev/null 2>&1 ||
    skip "no chromium on PATH (tools/install-deps.sh browser)"
[ -f node_modules/playwright-core/package.json ] || skip "no playwright-core (npm ci in tests/browser)"
PELSKARI="$1" exec node --test studio.test.mjs
