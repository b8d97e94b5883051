#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing)
# the program needs. As root it runs apt-get; otherwise it prints the exact
# command to run and stops.
set -euo pipefail

# The window waits for keys on its X connection itself, so it links Xlib.
packages=(cmake make g++ pkg-config zlib1g-dev libpng-dev libgif-dev libsdl2-dev libx11-dev console-setup-linux console-data)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool clang libclang-rt-14-dev)
    # The fuzz target that compares the two markers hashes screens with xxHash.
    packages+=(libxxhash-dev)
    # The install and package test: manual pages, the desktop entry, the .deb.
    packages+=(groff-base desktop-file-utils lintian dpkg-dev file)
    # The editors' files: the scripts' type, the GtkSourceView language
    # (checked against its schema and run by GtkSourceView itself) and Vim's.
    packages+=(libxml2-utils shared-mime-info libgtksourceview-4-common libgtksourceview-5-common
               gir1.2-gtksource-4 python3-gi vim)
    # The renderer's SVGs are read back as XML by Python and drawn by
    # rsvg-convert and by ImageMagick's own renderer.
    packages+=(python3 librsvg2-bin imagemagick)
fi
# The web page (web/build.sh, --web) is built with emscripten; its browser
# tests (--web-test, and --test, which runs them) drive headless Chromium.
case "${1:-}" in
    --web) packages+=(emscripten) ;;
    # The animation the page saves is decoded with Pillow.
    # Firefox ESR runs a smoke test over its own remote protocol (Marionette).
    --web-test | --test) packages+=(emscripten chromium chromium-driver python3-selenium python3-pil firefox-esr) ;;
esac
# The page's script is bundled by esbuild, installed with npm (web/bundle.sh);
# a Node.js that brings its own npm needs no Debian package for it.
case "${1:-}" in
    --web | --web-test | --test) command -v npm >/dev/null || packages+=(npm) ;;
esac

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    echo "These Debian packages are missing; install them, then run this again:" >&2
    echo "  sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
