#!/usr/bin/env bash
# Bundles the page's script (ES modules under web/src) into one classic
# script for the browser, with esbuild at the version web/package-lock.json
# names, installed by npm ci:
#
#   bash web/bundle.sh [--module] ENTRY OUTFILE
#
# web/build.sh bundles web/src/page.js, the page as shipped, and, with
# --module, the script editor (web/src/editor.js) as an ES module that
# page.js imports once the program runs; the browser tests bundle their own
# entry, the same page with hooks for the tests.
set -euo pipefail
web="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
format=iife
if [[ "${1:-}" == "--module" ]]; then
    format=esm
    shift
fi
if [[ $# -ne 2 ]]; then
    echo "usage: bash web/bundle.sh [--module] ENTRY OUTFILE" >&2
    exit 64
fi
entry="$(realpath "$1")"
outfile="$(realpath -m "$2")"
# npm ci installs exactly what the lock file names, afresh, into
# web/node_modules (git-ignored); it is quick with npm's own cache.
(cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
# One classic script, so that it runs before turtle.js as it stands in
# index.html (or one module); minified, so the page stays small.
"$web/node_modules/.bin/esbuild" "$entry" --bundle --format="$format" --minify --legal-comments=none \
    --target=chrome90,firefox91,safari15 --outfile="$outfile" --log-level=warning
