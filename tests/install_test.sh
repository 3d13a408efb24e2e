#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, checks the layout, runs the
# installed program on the installed example molecule and compares its
# output with the installed expected listing, byte for byte. Also checks the
# manual page: installed, carrying the version, and (when man is available)
# rendering without warnings.
#
# Usage: install_test.sh CMAKE BUILD_DIR VERSION [CONFIG]
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 CMAKE BUILD_DIR VERSION [CONFIG]" >&2
    exit 2
fi
cmake_command=$1
build_dir=$2
version=$3
config=${4:-}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xyzlabel-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

prefix=/opt/xyzlabel-test
root=$scratch/root
install_args=(--install "$build_dir" --prefix "$prefix")
[ -n "$config" ] && install_args+=(--config "$config")
if ! DESTDIR=$root "$cmake_command" "${install_args[@]}" > "$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: cmake --install failed" >&2
    exit 1
fi

installed=$root$prefix
program=$installed/bin/xyzlabel
page=$installed/share/man/man1/xyzlabel.1
docs=$installed/share/doc/xyzlabel

# The layout a user finds under the prefix.
[ -x "$program" ] || fail "bin/xyzlabel is missing or not executable"
[ -f "$page" ] || fail "share/man/man1/xyzlabel.1 is missing"
for example in tripeptide.xyz tripeptide.pdb tripeptide.lab assembly.xyz assembly.pdb assembly.lab; do
    cmp -s "$source_dir/examples/$example" "$docs/examples/$example" ||
        fail "share/doc/xyzlabel/examples/$example is missing or differs from the source"
done
if [ -f "$source_dir/README.md" ]; then
    cmp -s "$source_dir/README.md" "$docs/README.md" ||
        fail "share/doc/xyzlabel/README.md is missing or differs from the source"
fi
# Everything lands under DESTDIR and the prefix: no absolute destination
# escapes them.
outside=$(cd "$root" && find . ! -type d ! -path ".$prefix/*")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# The installed program on the installed example, answers piped in, run in
# a folder of its own.
if [ -x "$program" ]; then
    work=$scratch/work
    mkdir "$work"
    status=0
    (cd "$work" &&
        printf '%s\n%s\n' "$docs/examples/tripeptide" tripeptide.lab |
        "$program" > "$scratch/stdout" 2> "$scratch/stderr") || status=$?
    [ "$status" -eq 0 ] || fail "the installed program ended with status $status"
    [ ! -s "$scratch/stderr" ] || fail "the installed program wrote to standard error: $(cat "$scratch/stderr")"
    [ "$(cat "$scratch/stdout")" = "Filename (no extension): Output filename: " ] ||
        fail "unexpected prompts: $(cat "$scratch/stdout")"
    cmp "$docs/examples/tripeptide.lab" "$work/tripeptide.lab" ||
        fail "the output differs from the installed expected listing"
fi

# The manual page names the version it describes, and renders cleanly.
if [ -f "$page" ]; then
    grep -q "^\.TH XYZLABEL 1 .*\"xyzlabel $version\"" "$page" ||
        fail "the manual page's title line does not carry version $version"
    ! grep -q '@[A-Z_]*@' "$page" || fail "the manual page holds an unconfigured @VARIABLE@"
    if command -v man > /dev/null 2>&1; then
        status=0
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" > "$scratch/page.txt" \
            2> "$scratch/page.warnings" || status=$?
        [ "$status" -eq 0 ] || fail "man ended with status $status"
        [ ! -s "$scratch/page.warnings" ] ||
            fail "the manual page renders with warnings: $(cat "$scratch/page.warnings")"
        grep -q "^NAME" "$scratch/page.txt" && grep -q "^DIAGNOSTICS" "$scratch/page.txt" ||
            fail "the rendered manual page lacks its sections"
    else
        echo "note: man is not installed; the manual page was not rendered" >&2
    fi
fi

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "install test passed"
