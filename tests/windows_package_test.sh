#!/usr/bin/env bash
# Makes the Windows zip package, unpacks it, checks what it holds and runs
# the program from it on the example molecule (under EMULATOR, Wine, when the
# build is a cross-build), comparing the output with the expected listing in
# CR LF, byte for byte. Checks the README.txt for Windows users: CR LF line
# ends, plain ASCII, every option of --help named, no document named that
# the package does not hold, and (under Wine) the Command Prompt lines it
# shows run as shown, through cmd.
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
expected=(xyzlabel.exe README.txt LICENSE.txt docs/formats.md docs/windows.md examples/tripeptide.xyz
          examples/tripeptide.pdb examples/tripeptide.lab)
for name in "${expected[@]}"; do
    [ -f "$root/$name" ] || fail "the package lacks $name"
done
found=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$found" = "$wanted" ] || fail "the package holds $(tr '\n' ' ' <<<"$found")"

# The example files, the licence and the documents are the source's with
# CR LF line ends.
for name in examples/tripeptide.xyz examples/tripeptide.pdb examples/tripeptide.lab LICENSE \
            docs/formats.md docs/windows.md; do
    sed 's/$/\r/' "$source_dir/$name" > "$scratch/$(basename "$name").crlf"
    cmp -s "$scratch/$(basename "$name").crlf" "$root/${name/LICENSE/LICENSE.txt}" ||
        fail "$name is not the source's with CR LF line ends"
done

# README.txt: for Notepad and any code page, CR LF line ends and ASCII only,
# with the version filled in.
readme=$root/README.txt
if [ -f "$readme" ]; then
    [ "$(grep -c $'\r$' "$readme")" = "$(wc -l < "$readme")" ] &&
        [ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" = '\r\n' ] ||
        fail "README.txt has a line that does not end in CR LF"
    ! LC_ALL=C grep -q $'[^\t\r -~]' "$readme" || fail "README.txt holds a byte that is not ASCII"
    head -1 "$readme" | grep -q "^xyzlabel $version for Windows" || fail "README.txt does not name version $version"
    ! grep -q '@[A-Z_]*@' "$readme" || fail "README.txt holds an unconfigured @VARIABLE@"
fi

# README.txt names every option that --help lists, both spellings, and the
# help names a file of the folder, not a manual page that Windows lacks.
status=0
(cd "$root" && "${emulator[@]}" ./xyzlabel.exe --help > "$scratch/help" 2> "$scratch/help.err") || status=$?
tr -d '\r' < "$scratch/help" > "$scratch/help.txt"
[ "$status" -eq 0 ] || fail "xyzlabel.exe --help ended with status $status: $(cat "$scratch/help.err")"
options=$(sed -n 's/^  \(-[a-z], \)\{0,1\} *\(--[a-z-]*\).*/\1 \2/p' "$scratch/help.txt" | tr -d ',' |
          tr ' ' '\n' | sed '/^$/d')
[ "$(wc -l <<<"$options")" -ge 10 ] || fail "the help lists too few options: $options"
if [ -f "$root/README.txt" ]; then
    for option in $options; do
        grep -qE -- "(^|[^-a-z])$option([^-a-z]|\$)" "$root/README.txt" || fail "README.txt does not name $option"
    done
fi
more=$(sed -n 's/.*More: \(.*\) beside xyzlabel\.exe$/\1/p' "$scratch/help.txt")
[ -n "$more" ] && [ -f "$root/$more" ] ||
    fail "the help does not end by naming a file beside xyzlabel.exe: $(tail -n 1 "$scratch/help.txt")"
# README.txt points to nothing that the folder does not hold: its folders
# and documents (docs\formats.md, LICENSE.txt; not the names of examples).
if [ -f "$root/README.txt" ]; then
    for named in $(grep -oE '[A-Za-z]+\\[A-Za-z_.]+|[A-Za-z_]+\.md|\b[A-Z]+\.txt' "$root/README.txt" | sort -u); do
        [ -e "$root/${named//\\//}" ] || fail "README.txt names $named, which the package does not hold"
    done
fi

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

# The Command Prompt lines of README.txt, run as shown through cmd in the
# examples folder; each must be shown, indented, in README.txt. Not the
# piped block "(echo a& echo b) | ...": Wine's cmd does not pipe a
# parenthesised block, so only a real Command Prompt can run it.
if [ ${#emulator[@]} -gt 0 ] && [ -f "$readme" ]; then
    work=$root/examples
    for name in xyz pdb; do
        cp "$work/tripeptide.$name" "$work/my molecule.$name"
        cp "$work/tripeptide.$name" "$work/-mol.$name"
    done
    printf 'tripeptide\r\nfrom-file.out\r\n' > "$work/answers.txt"
    commands=('..\xyzlabel.exe tripeptide tripeptide.out'
              '..\xyzlabel.exe -x tripeptide.xyz -p tripeptide.pdb -o named.out'
              '..\xyzlabel.exe "my molecule" "my molecule.lab"'
              '..\xyzlabel.exe -- -mol -mol.lab'
              '..\xyzlabel.exe /?'
              '..\xyzlabel.exe --version'
              '..\xyzlabel.exe < answers.txt')
    rm -f "$work/tripeptide.out"
    : > "$scratch/commands.bat"
    for command in "${commands[@]}"; do
        grep -qxF -- "    $command"$'\r' "$readme" || fail "README.txt does not show: $command"
        printf '%s\r\n' "$command" >> "$scratch/commands.bat"
    done
    cp "$scratch/commands.bat" "$work/commands.bat"
    status=0
    (cd "$work" && "${emulator[@]}" cmd /c commands.bat > "$scratch/cmd.out" 2> "$scratch/cmd.err") ||
        status=$?
    [ "$status" -eq 0 ] || fail "the commands of README.txt ended with status $status: $(cat "$scratch/cmd.err")"
    for output in tripeptide.out named.out "my molecule.lab" -mol.lab from-file.out; do
        cmp -s "$scratch/tripeptide.lab.crlf" "$work/$output" ||
            fail "the commands of README.txt did not write $output as expected"
    done
    grep -q "^xyzlabel $version"$'\r'"\$" "$scratch/cmd.out" ||
        fail "..\\xyzlabel.exe --version did not show the version: $(cat "$scratch/cmd.out")"
    grep -q '^Usage: xyzlabel ' "$scratch/cmd.out" ||
        fail "..\\xyzlabel.exe /? did not show the help: $(cat "$scratch/cmd.out")"
fi

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "Windows package test passed"
