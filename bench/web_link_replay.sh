#!/usr/bin/env bash
# How long a 1 MB share link takes to replay in headless Chromium:
#
#   bash bench/web_link_replay.sh [BASELINE]
#
# Builds the page (web/build.sh) and the page with the tests' hooks, then
# times the link on the whole page and as an embed (bench/web_link_replay.py),
# and on BASELINE, a page folder built the same way, when one is given.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
web_build="${TURTLE_WEB_BUILD:-$root/build-web}"

bash "$root/tools/setup-debian.sh" --web-test
bash "$root/web/build.sh" "$web_build/page"
rm -rf "$web_build/page-test"
cp -r "$web_build/page" "$web_build/page-test"
bash "$root/web/bundle.sh" "$root/tests/web/page_hooks.js" "$web_build/page-test/page.js"
home="$(mktemp -d "${TMPDIR:-/tmp}/turtle-link-replay-home.XXXXXX")"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_STATE_HOME="$home/state" \
    /usr/bin/python3 "$root/bench/web_link_replay.py" "$web_build/page-test" "$@"
