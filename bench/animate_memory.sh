#!/usr/bin/env bash
# The memory `turtle-render --animate` takes on a long script: the peak
# resident size (GNU time's %M) and the processor time of
# `repeat COUNT forward 37 right 97` (a million by default) animated at the
# default speed, for each turtle-render given, one after another in the
# same run: give a baseline built the same way first, then the build to
# compare with it. Both the GIF and the PNG must be written.
#
#   bash bench/animate_memory.sh BASELINE/turtle-render NEW/turtle-render [COUNT]
set -euo pipefail
if (($# < 2)); then
    echo "usage: bash bench/animate_memory.sh BASELINE/turtle-render NEW/turtle-render [COUNT]" >&2
    exit 64
fi
baseline="$(realpath "$1")"
build="$(realpath "$2")"
count="${3:-1000000}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
echo "repeat $count forward 37 right 97" >long.trt

measure() {
    local label="$1" program="$2"
    rm -f long.gif long.png
    local figures
    figures="$(/usr/bin/time -f "%M %U %e" "$program" long.trt --animate long.gif -o long.png 2>&1 >/dev/null | tail -1)" || {
        echo "$label: failed: $figures" >&2
        return 1
    }
    [[ -s long.gif && -s long.png ]] || { echo "$label: the GIF or the PNG is missing" >&2; return 1; }
    read -r kilobytes user elapsed <<<"$figures"
    printf "%-9s %8.1f MB peak resident, %7.1f s processor, %7.1f s in all, GIF %s KB\n" "$label" \
        "$(awk -v k="$kilobytes" 'BEGIN { print k / 1024 }')" "$user" "$elapsed" "$(($(stat -c %s long.gif) / 1024))"
}

echo "turtle-render --animate on repeat $count forward 37 right 97"
measure baseline "$baseline"
measure this "$build"
