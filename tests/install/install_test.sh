#!/usr/bin/env bash
# install_test.sh BUILD SOURCE VERSION: installs the build into a scratch
# prefix with `cmake --install` and checks the tree; builds the Debian
# package with cpack, checks it with lintian, unpacks it with dpkg-deb and
# runs the unpacked programs. Everything happens in a scratch folder, with
# its own HOME and XDG_STATE_HOME and no display.
set -euo pipefail
build="$1" source="$2" version="$3"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/turtle-install-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_STATE_HOME="$scratch/state"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# The files an install holds under its prefix; man is "" or ".gz", extra the
# package's own documents.
expected_files() {
    local man="$1" extra="$2"
    {
        printf '%s\n' bin/turtle bin/turtle-render \
            "share/man/man1/turtle.1$man" "share/man/man1/turtle-render.1$man" \
            share/applications/turtle.desktop share/doc/turtle/README.md \
            share/icons/hicolor/48x48/apps/turtle.png share/icons/hicolor/128x128/apps/turtle.png \
            share/icons/hicolor/256x256/apps/turtle.png share/mime/packages/turtle.xml \
            share/vim/vimfiles/syntax/turtlescript.vim share/vim/vimfiles/ftdetect/turtlescript.vim \
            share/gtksourceview-4/language-specs/turtlescript.lang \
            share/gtksourceview-5/language-specs/turtlescript.lang
        for example in "$source"/examples/*.trt; do echo "share/turtle/examples/$(basename "$example")"; done
        for page in "$source"/docs/*; do echo "share/doc/turtle/docs/$(basename "$page")"; done
        [[ -n "$extra" ]] && printf '%s\n' $extra
    } | sort
}

check_tree() {
    local prefix="$1" man="$2" extra="$3"
    diff <(expected_files "$man" "$extra") <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) ||
        fail "the files under $prefix differ from those expected (< expected, > found)"
    for size in 48 128 256; do
        local icon="$prefix/share/icons/hicolor/${size}x${size}/apps/turtle.png"
        [[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" == "89504e470d0a1a0a" ]] || fail "$icon is no PNG"
        local width height
        read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
        [[ "$width" == "$size" && "$height" == "$size" ]] || fail "$icon is ${width}x$height, not ${size}x$size"
    done
    for page in turtle turtle-render; do
        local file="$prefix/share/man/man1/$page.1$man" warnings
        if [[ -n "$man" ]]; then warnings="$(zcat "$file" | groff -ww -z -man 2>&1)"; else warnings="$(groff -ww -z -man "$file" 2>&1)"; fi
        [[ -z "$warnings" ]] || fail "groff warns about $file: $warnings"
        local title
        if [[ -n "$man" ]]; then title="$(zcat "$file" | head -n 1)"; else title="$(head -n 1 "$file")"; fi
        [[ "$title" == *"\"turtle $version\""* ]] || fail "$file does not name version $version: $title"
    done
    desktop-file-validate "$prefix/share/applications/turtle.desktop" || fail "the desktop entry does not validate"
    check_editor_files "$prefix"
}

# The scripts' type, which the desktop entry opens and a MIME database
# made from the file alone gives *.trt; the GtkSourceView language valid by
# its schema; and both editors colouring a sample as they should.
check_editor_files() {
    local prefix="$1" mime sourceview
    mime="$(mktemp -d "$scratch/mime-XXXXXX")"
    grep -qx 'MimeType=text/x-turtle-script;' "$prefix/share/applications/turtle.desktop" ||
        fail "the desktop entry does not open text/x-turtle-script"
    mkdir -p "$mime/packages"
    cp "$prefix/share/mime/packages/turtle.xml" "$mime/packages/"
    xmllint --noout "$mime/packages/turtle.xml" || fail "turtle.xml is no XML"
    update-mime-database "$mime" > "$mime/update.log" 2>&1 ||
        { cat "$mime/update.log" >&2; fail "update-mime-database refuses turtle.xml"; }
    grep -q ':text/x-turtle-script:\*\.trt$' "$mime/globs2" || fail "the MIME database gives *.trt no text/x-turtle-script"
    for sourceview in gtksourceview-4 gtksourceview-5; do
        xmllint --noout --relaxng "/usr/share/$sourceview/language-specs/language2.rng" \
            "$prefix/share/$sourceview/language-specs/turtlescript.lang" ||
            fail "turtlescript.lang is not valid for $sourceview"
    done
    /usr/bin/python3 "$source/tests/install/editor_files_check.py" "$prefix" "$mime" ||
        fail "the editors colour a script wrongly"
}

# The installed programs run: --help without a display, --version, and
# turtle-render on an example by its plain name from an empty folder, which
# must find the installed examples and draw what the source example draws.
check_programs() {
    local bin="$1" name="$2"
    "$bin/turtle" --help > "$scratch/help.txt" || fail "$name: turtle --help failed"
    grep -q '^Usage: turtle \[OPTIONS\] \[SCRIPT\]' "$scratch/help.txt" || fail "$name: no usage from turtle --help"
    [[ "$("$bin/turtle" --version)" == "turtle $version" ]] || fail "$name: turtle --version is not 'turtle $version'"
    local empty="$scratch/empty-$name"
    mkdir -p "$empty"
    (cd "$empty" && "$bin/turtle-render" wheel.trt -o picture.png) || fail "$name: turtle-render wheel.trt failed"
    cmp -s "$empty/picture.png" "$scratch/reference.png" || fail "$name: turtle-render drew another wheel"
    # The picture never replaces the installed example that was run.
    local example="$bin/../share/turtle/examples/wheel.trt" code=0
    (cd "$empty" && "$bin/turtle-render" wheel.trt -o "$example" 2> /dev/null) || code=$?
    [[ "$code" == 64 ]] || fail "$name: turtle-render wrote over the example it ran (exit $code)"
    cmp -s "$example" "$source/examples/wheel.trt" || fail "$name: the installed wheel.trt was changed"
    [[ ! -e "$XDG_STATE_HOME" ]] || fail "$name: a history was written"
}

"$build/turtle-render" "$source/examples/wheel.trt" -o "$scratch/reference.png"

step "cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/prefix" > "$scratch/install.log"
check_tree "$scratch/prefix" "" ""
check_programs "$scratch/prefix/bin" installed

step "cpack -G DEB"
mkdir -p "$scratch/package"
(cd "$scratch/package" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" > cpack.log 2>&1) ||
    { cat "$scratch/package/cpack.log" >&2; fail "cpack failed"; }
deb="$scratch/package/turtle_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb")"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libsdl2 libpng; do
    [[ "$depends" == *"$library"* ]] || fail "the package does not depend on $library: $depends"
done

step "lintian"
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$scratch/lintian.log" || true
grep -q '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"
lintian --fail-on error "$deb" > /dev/null 2>&1 || fail "lintian fails on the package"

step "dpkg-deb -x and run the unpacked programs"
dpkg-deb -x "$deb" "$scratch/unpacked"
check_tree "$scratch/unpacked/usr" ".gz" "share/doc/turtle/copyright share/doc/turtle/changelog.gz"
check_programs "$scratch/unpacked/usr/bin" unpacked
echo "== the install and the package hold what they should"
