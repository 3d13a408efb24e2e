#!/usr/bin/env bash
# Makes the Windows zip package, unpacks it, checks what it holds and runs
# the program from it on the example molecule (under EMULATOR, Wine, when the
# build is a cross-build), comparing the output with the expected listing in
# CR LF, byte for byte.
#
# Usage: windows_package_test.sh CMAKE BUILD_DIR VERSION [EMULATOR...]
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 CMAKE BUILD_DIR VERSION [EMULATOR...]" >&2
    exit 2
fi
cmake_command=$1
build_dir=$2
version=$3
shift 3
emulator=("$@")
cpack_command=$(dirname "$cmake_command")/cpack
source_dir=$(cd "$(dirname "$0")/.." && pwd)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xyzlabel-zip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if ! (cd "$build_dir" && "$cpack_command" -G ZIP -B "$scratch/package") > "$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack failed" >&2
    exit 1
fi
zip=$scratch/package/xyzlabel-$version-win64.zip
[ -f "$zip" ] || { echo "FAIL: no $(basename "$zip")" >&2; exit 1; }
(cd "$scratch" && "$cmake_command" -E tar xf "$zip")
root=$scratch/xyzlabel-$version-win64

# What a user finds in the folder: nothing else, and no DLL to go with the
# program.
expected=(xyzlabel.exe README.md LICENSE examples/tripeptide.xyz examples/tripeptide.pdb
          examples/tripeptide.lab)
for name in "${expected[@]}"; do
    [ -f "$root/$name" ] || fail "the package lacks $name"
done
found=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$found" = "$wanted" ] || fail "the package holds $(tr '\n' ' ' <<<"$found")"

# The example files are the source's with CR LF line ends.
for name in tripeptide.xyz tripeptide.pdb tripeptide.lab; do
    sed 's/$/\r/' "$source_dir/examples/$name" > "$scratch/$name.crlf"
    cmp -s "$scratch/$name.crlf" "$root/examples/$name" ||
        fail "examples/$name is not the source's example with CR LF line ends"
done

# The program from the package, in the examples folder, answers piped in.
status=0
(cd "$root/examples" &&
    printf 'tripeptide\r\ntripeptide.out\r\n' |
    "${emulator[@]}" ../xyzlabel.exe > "$scratch/stdout" 2> "$scratch/stderr") || status=$?
[ "$status" -eq 0 ] || fail "the packaged program ended with status $status"
[ ! -s "$scratch/stderr" ] || fail "the packaged program wrote to standard error: $(cat "$scratch/stderr")"
[ "$(cat "$scratch/stdout")" = "Filename (no extension): Output filename: " ] ||
    fail "unexpected prompts: $(cat "$scratch/stdout")"
cmp "$scratch/tripeptide.lab.crlf" "$root/examples/tripeptide.out" ||
    fail "the output differs from the expected listing in CR LF"

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "Windows package test passed"
