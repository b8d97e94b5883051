#!/usr/bin/env bash
# Builds the page into the folder OUT, with index.html at its top:
#
#   bash web/build.sh OUT
#
# Installs the Debian packages it needs as tools/setup-debian.sh does (as
# root it runs apt-get; otherwise it prints the command and stops). The
# intermediate files go to build-web/ (or $TURTLE_WEB_BUILD). Serve OUT with
# any static web server, e.g. "python3 -m http.server" inside it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ $# -ne 1 || -z "$1" ]]; then
    echo "usage: bash web/build.sh OUT" >&2
    exit 64
fi
out="$1"
build="${TURTLE_WEB_BUILD:-$root/build-web}"
jobs="${TURTLE_WEB_JOBS:-2}"

bash "$root/tools/setup-debian.sh" --web

# Debian's emscripten finds its JavaScript optimizer's parser (node-acorn) here.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# The font converter and the cos and sin table writer run on this machine
# at build time: tools/ builds them with the host's compiler, as the native
# build does.
echo "== tools"
cmake -S "$root/tools" -B "$build/tools" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/tools" -j"$jobs" --target fontconv trigconv

echo "== WebAssembly"
emcmake cmake -S "$root/web" -B "$build/wasm" -DCMAKE_BUILD_TYPE=Release \
    -DTURTLE_FONTCONV="$build/tools/fontconv" -DTURTLE_TRIGCONV="$build/tools/trigconv" >/dev/null
cmake --build "$build/wasm" -j"$jobs"

echo "== the page's script"
mkdir -p "$out"
bash "$root/web/bundle.sh" "$root/web/src/page.js" "$out/page.js"
# The script editor (CodeMirror), which page.js fetches once the program runs.
bash "$root/web/bundle.sh" --module "$root/web/src/editor.js" "$out/editor.js"

files=(index.html manifest.webmanifest icon-192.png icon-512.png)
for file in "${files[@]}"; do cp "$root/web/$file" "$out/"; done
cp "$root/web/third_party/omggif.js" "$out/"  # the GIF encoder, as its authors publish it
files+=(omggif.js page.js editor.js)
cp "$build/wasm/turtle.js" "$build/wasm/turtle.wasm" "$out/"
# The offline worker's cache is named after the files it keeps, so a page
# that changed in any byte replaces the cached one on the next visit.
version=$(cd "$out" && cat "${files[@]}" turtle.js turtle.wasm | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/" "$root/web/sw.js" >"$out/sw.js"
total=$(cd "$out" && cat "${files[@]}" turtle.js turtle.wasm sw.js | wc -c)
echo "== page built in $out: $total bytes in all"
