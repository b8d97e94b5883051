#!/usr/bin/env bash
# Builds the page and the native side of the browser tests, then runs the
# browser tests in headless Chromium:
#
#   bash tests/web/run.sh [TEST NAMES...]
#
# The native build (turtle-render and the core library) is taken from
# $TURTLE_NATIVE_BUILD when it is set (test.sh passes its own), otherwise
# made in build-web/native. Everything else goes to build-web/ and a scratch
# folder that is removed afterwards unless a test failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
web_build="${TURTLE_WEB_BUILD:-$root/build-web}"
jobs="${TURTLE_WEB_JOBS:-2}"

bash "$root/tools/setup-debian.sh" --web-test

echo "== page"
bash "$root/web/build.sh" "$web_build/page"
# The tests open the same page with their hooks bundled into its script.
rm -rf "$web_build/page-test"
cp -r "$web_build/page" "$web_build/page-test"
bash "$root/web/bundle.sh" "$root/tests/web/page_hooks.js" "$web_build/page-test/page.js"

native="${TURTLE_NATIVE_BUILD:-}"
if [[ -z "$native" ]]; then
    native="$web_build/native"
    echo "== native build"
    cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTURTLE_BUILD_TESTS=OFF \
        -DTURTLE_BUILD_BENCH=OFF >/dev/null
fi
echo "== turtle-render and key_screens"
cmake --build "$native" -j"$jobs" --target turtle-render key_screens
tool="$native/tests/web/key_screens"

echo "== browser tests"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/turtle-web-test.XXXXXX")"
status=0
TURTLE_WEB_PAGE="$web_build/page-test" TURTLE_WEB_SHIPPED="$web_build/page" TURTLE_KEY_SCREENS="$tool" TURTLE_RENDER="$native/turtle-render" \
    TURTLE_SOURCE="$root" TURTLE_WEB_SCRATCH="$scratch" HOME="$scratch/home" XDG_STATE_HOME="$scratch/state" \
    /usr/bin/python3 "$root/tests/web/browser_test.py" "$@" || status=$?
if [[ $status -eq 0 ]]; then
    rm -rf "$scratch"
else
    echo "browser tests failed; their pictures and logs are in $scratch" >&2
fi
exit $status
