#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, checks the layout, runs the
# installed program on the installed example molecule and compares its
# output with the installed expected listing, byte for byte, and runs its
# --help and --version. Runs the example commands of the README, the
# documents and the manual page as shown, and checks that the README and
# docs/formats.md show no command of the program that is not run here. Also
# checks the manual page: installed, carrying the version, and (when man is
# available) rendering without warnings.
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
for example in tripeptide.xyz tripeptide.pdb tripeptide.lab assembly.xyz assembly.pdb assembly.lab \
               trajectory.xyz trajectory.pdb trajectory.lab; do
    cmp -s "$source_dir/examples/$example" "$docs/examples/$example" ||
        fail "share/doc/xyzlabel/examples/$example is missing or differs from the source"
done
for doc in README.md LICENSE docs/formats.md docs/windows.md docs/development.md docs/design.md; do
    cmp -s "$source_dir/$doc" "$docs/$doc" || fail "share/doc/xyzlabel/$doc is missing or differs from the source"
done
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

    # The help and the version, on standard output with status 0.
    for option in --help -h; do
        status=0
        "$program" "$option" > "$scratch/stdout" 2> "$scratch/stderr" || status=$?
        [ "$status" -eq 0 ] && [ ! -s "$scratch/stderr" ] || fail "$option ended with status $status"
        head -1 "$scratch/stdout" | grep -qx 'Usage: xyzlabel \[OPTION\]\.\.\. \[BASE \[OUTPUT\]\]' ||
            fail "$option shows no usage line: $(head -1 "$scratch/stdout")"
    done
    status=0
    "$program" --version > "$scratch/stdout" 2> "$scratch/stderr" || status=$?
    [ "$status" -eq 0 ] && [ ! -s "$scratch/stderr" ] || fail "--version ended with status $status"
    [ "$(head -1 "$scratch/stdout")" = "xyzlabel $version" ] ||
        fail "--version does not show version $version: $(head -1 "$scratch/stdout")"
fi

# The example commands of the README, the documents and the manual page, run
# as a user would after installing. Each line below must be shown, as written
# here, in the documents named (files of the sources, or "page" for the
# manual page), and the commands must do what the documents say.
page_text=
if [ -f "$page" ] && command -v man > /dev/null 2>&1; then
    page_text=$scratch/page-wide.txt
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" > "$page_text" 2> /dev/null || page_text=
fi
run_lines=$scratch/run-lines
: > "$run_lines"
shown_in() {  # shown_in "DOCUMENT..." FILE-OF-LINES
    local where line document
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        printf '%s\n' "$line" >> "$run_lines"
        for document in $1; do
            if [ "$document" = page ]; then
                [ -z "$page_text" ] || grep -qF -- "$line" "$page_text" ||
                    fail "the manual page does not show: $line"
            else
                grep -qF -- "$line" "$source_dir/$document" || fail "$document does not show: $line"
            fi
        done
    done < "$2"
}
# Not in a pipeline: a failure counted in a subshell would be lost.
run_example() {  # run_example "DOCUMENT...": runs the script on standard input
    local script=$scratch/example.sh
    cat > "$script"
    shown_in "$1" "$script"
    (cd "$scratch/examples" && PATH=$installed/bin:$PATH bash -euo pipefail "$script") ||
        fail "the example commands failed: $(cat "$script")"
}
if [ -x "$program" ]; then
    mkdir "$scratch/examples"
    run_example "README.md page" <<'EXAMPLE'
examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cp "$examples/tripeptide.xyz" "$examples/tripeptide.pdb" .
xyzlabel tripeptide tripeptide.lab
cmp tripeptide.lab "$examples/tripeptide.lab"
EXAMPLE
    rm "$scratch/examples/tripeptide.lab"
    run_example "README.md page" <<'EXAMPLE'
printf 'tripeptide\ntripeptide.lab\n' | xyzlabel > /dev/null
EXAMPLE
    cmp -s "$scratch/examples/tripeptide.lab" "$docs/examples/tripeptide.lab" ||
        fail "the piped answers did not give the expected listing"
    # The interactive run: its answers and the start of its listing.
    printf '%s\n' 'Filename (no extension): tripeptide' 'Output filename: tripeptide.lab' \
        '$ head -4 tripeptide.lab' > "$scratch/transcript"
    head -4 "$scratch/examples/tripeptide.lab" >> "$scratch/transcript"
    shown_in "README.md page" "$scratch/transcript"
    rm "$scratch/examples/tripeptide.lab"
    (cd "$scratch/examples" && printf 'tripeptide\ntripeptide.lab\n' |
        PATH=$installed/bin:$PATH xyzlabel > "$scratch/prompts") ||
        fail "the interactive example failed"
    [ "$(cat "$scratch/prompts")" = "Filename (no extension): Output filename: " ] ||
        fail "the interactive example shows other prompts: $(cat "$scratch/prompts")"

    # A made-up entry with the records a real one has around its atoms, and
    # two models, given as it is: the first model labels the atoms.
    cat > "$scratch/examples/entry.pdb" <<'ENTRY'
HEADER    PEPTIDE                                 14-DEC-26   0XYZ
REMARK   2 RESOLUTION. NOT APPLICABLE.
CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1
MODEL        1
ATOM      1  N   ALA A   1      -2.983   1.458   0.112  1.00  0.00           N
ATOM      2  CA  ALA A   1      -1.530   1.401   0.054  1.00  0.00           C
ANISOU    2  CA  ALA A   1     1000   1000   1000      0      0      0       C
TER       3      ALA A   1
HETATM    4  O   HOH   101       3.000   3.000   3.000  1.00  0.00           O
ENDMDL
MODEL        2
ATOM      1  N   ALA A   1      -2.900   1.400   0.100  1.00  0.00           N
ATOM      2  CA  ALA A   1      -1.500   1.400   0.050  1.00  0.00           C
HETATM    4  O   HOH   101       3.100   3.000   3.000  1.00  0.00           O
ENDMDL
CONECT    1    2
END
ENTRY
    printf '3\nfrom the entry\nN         -2.983 1.458 0.112\nC         -1.530 1.401 0.054\nO          3.000 3.000 3.000\n' \
        > "$scratch/examples/entry.xyz"
    run_example page <<<"xyzlabel entry entry.lab"
    printf '%s\n' '3' 'from the entry' 'N.ALA.1.A           -2.983 1.458 0.112' \
        'CA.ALA.1.A          -1.530 1.401 0.054' 'O.HOH.101.           3.000 3.000 3.000' > "$scratch/entry.lab"
    cmp -s "$scratch/entry.lab" "$scratch/examples/entry.lab" ||
        fail "the entry given as it is gives other labels: $(cat "$scratch/examples/entry.lab")"

    # Every frame of the trajectory example.
    run_example "docs/formats.md page" <<'EXAMPLE'
examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cp "$examples/trajectory.xyz" "$examples/trajectory.pdb" .
xyzlabel trajectory trajectory.lab
cmp trajectory.lab "$examples/trajectory.lab"
EXAMPLE

    # Every molecule of the folder: the tripeptide, the entry and the
    # trajectory.
    rm "$scratch/examples/tripeptide.lab" "$scratch/examples/entry.lab" "$scratch/examples/trajectory.lab"
    run_example page <<'EXAMPLE'
for xyz in *.xyz; do
    base=${xyz%.xyz}
    xyzlabel -- "$base" "$base.lab" || echo "$base: failed" >&2
done
EXAMPLE
    cmp -s "$scratch/examples/tripeptide.lab" "$docs/examples/tripeptide.lab" &&
        cmp -s "$scratch/entry.lab" "$scratch/examples/entry.lab" &&
        cmp -s "$scratch/examples/trajectory.lab" "$docs/examples/trajectory.lab" ||
        fail "the loop over the folder did not label every molecule"

    # Every command of the program that the README or docs/formats.md shows
    # in a shell block is one of those run above.
    for document in README.md docs/formats.md; do
        while IFS= read -r line; do
            grep -qxF -- "$line" "$run_lines" ||
                fail "$document shows a command that is not tested: $line"
        done < <(awk '/^```/ { shell = !shell && /^```sh/; next } shell' "$source_dir/$document" |
                 grep -E '(^|[|;&] *)xyzlabel( |$)' || true)
    done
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
