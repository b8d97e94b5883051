#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program and starts it in
# examples/, so that "load wheel.trt" works as the help screen suggests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bash "$root/tools/setup-debian.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTURTLE_BUILD_TESTS=OFF -DTURTLE_BUILD_BENCH=OFF
cmake --build "$root/build" -j"$(nproc)" --target turtle turtle-render
cd "$root/examples"
exec "$root/build/turtle"
