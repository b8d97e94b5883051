#!/usr/bin/env bash
# The page's speed against the native turtle-render, in one run:
#
#   bash bench/web_speed.sh [ROUNDS [WORKLOAD...]]
#
# Builds the page (web/build.sh) and turtle-render (in build-web/native, or
# taken from $TURTLE_NATIVE_BUILD), then times W1 and W2 in headless
# Chromium and natively; see bench/web_speed.py for what is measured.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
web_build="${TURTLE_WEB_BUILD:-$root/build-web}"
jobs="${TURTLE_WEB_JOBS:-2}"

bash "$root/tools/setup-debian.sh" --web-test
bash "$root/web/build.sh" "$web_build/page"
# The page with the hooks the tests use to time it (tests/web/page_hooks.js).
rm -rf "$web_build/page-test"
cp -r "$web_build/page" "$web_build/page-test"
bash "$root/web/bundle.sh" "$root/tests/web/page_hooks.js" "$web_build/page-test/page.js"
native="${TURTLE_NATIVE_BUILD:-}"
if [[ -z "$native" ]]; then
    native="$web_build/native"
    cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTURTLE_BUILD_TESTS=OFF \
        -DTURTLE_BUILD_BENCH=OFF >/dev/null
    cmake --build "$native" -j"$jobs" --target turtle-render
fi
home="$(mktemp -d "${TMPDIR:-/tmp}/turtle-web-speed-home.XXXXXX")"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_STATE_HOME="$home/state" TURTLE_WEB_SHIPPED="$web_build/page" \
    /usr/bin/python3 "$root/bench/web_speed.py" "$web_build/page-test" "$native/turtle-render" "${1:-5}" "${@:2}"
