#!/usr/bin/env bash
# What the editor costs the page, against the page before it, in one run:
#
#   bash bench/web_editor.sh [ROUNDS [BASELINE_COMMIT]]
#
# Builds the page (web/build.sh) and, beside it, the same page with the
# script and HTML of BASELINE_COMMIT (by default the commit before the
# editor came; give an older page's commit to see what a change to the
# editor's loading did), both bundled here by the same esbuild and served
# with the same WebAssembly; then bench/web_editor.py times, in turns, the
# first prompt of each, and the keys typed in a 1,000-line script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
web_build="${TURTLE_WEB_BUILD:-$root/build-web}"
added="$(git -C "$root" log --diff-filter=A --format=%H -- web/src/editor_panel.js | tail -n 1)"
baseline="${2:-$added^}"

bash "$root/tools/setup-debian.sh" --web-test
bash "$root/web/build.sh" "$web_build/page"
rm -rf "$web_build/page-test" "$web_build/bench-baseline"
cp -r "$web_build/page" "$web_build/page-test"
bash "$root/web/bundle.sh" "$root/tests/web/page_hooks.js" "$web_build/page-test/page.js"

# The baseline's sources, as they were, bundled with this tree's esbuild
# (it needs no package of its own).
source="$(mktemp -d "${TMPDIR:-/tmp}/turtle-web-baseline.XXXXXX")"
trap 'rm -rf "$source"' EXIT
git -C "$root" archive "$baseline" web/src web/index.html tests/web/page_hooks.js | tar -x -C "$source"
ln -s "$root/web/node_modules" "$source/web/node_modules"
cp -r "$web_build/page" "$web_build/bench-baseline"
cp "$source/web/index.html" "$web_build/bench-baseline/index.html"
"$root/web/node_modules/.bin/esbuild" "$source/tests/web/page_hooks.js" --bundle --format=iife --minify \
    --legal-comments=none --target=chrome90,firefox91,safari15 --outfile="$web_build/bench-baseline/page.js" \
    --log-level=warning
"$root/web/node_modules/.bin/esbuild" "$source/web/src/page.js" --bundle --format=iife --minify \
    --legal-comments=none --target=chrome90,firefox91,safari15 --outfile="$source/shipped.js" --log-level=warning

home="$(mktemp -d "${TMPDIR:-/tmp}/turtle-web-editor-home.XXXXXX")"
trap 'rm -rf "$source" "$home"' EXIT
HOME="$home" XDG_STATE_HOME="$home/state" /usr/bin/python3 "$root/bench/web_editor.py" \
    "$web_build/page-test" "$web_build/bench-baseline" "$web_build/page" "$source/shipped.js" "${1:-7}"
