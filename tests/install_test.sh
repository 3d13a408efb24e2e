#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, checks the layout, runs the
# installed program on the installed example molecule and compares its
# output with the installed expected listing, byte for byte, and runs its
# --help and --version. Runs the example commands of the README (its recipes
# from real work and docs/recipes.md included; those that need Open Babel
# only when obabel is installed), the documents and the manual page as shown,
# and checks that the README, docs/recipes.md and docs/formats.md show no
# command of the program that is not run here. Checks the search paths the README sets after an install to a
# prefix. Then makes the packages as `make package` does and runs `make
# uninstall`, the README's order: it must remove every file installed, and
# only under the prefix given. Also checks the manual page: installed, carrying the
# version, and (when man is available) rendering without warnings.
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
# The install below writes the build folder's install_manifest.txt, which
# `make uninstall` reads: the one of the user's own install is put back.
manifest=$build_dir/install_manifest.txt
# The same for the note of the folders an install made, which it reads too.
folders_made=$build_dir/install_folders.txt
restore_manifest() {
    local kept
    for kept in "$manifest" "$folders_made"; do
        if [ -f "$scratch/${kept##*/}" ]; then
            cp "$scratch/${kept##*/}" "$kept"
        else
            rm -f "$kept"
        fi
    done
    rm -rf "$scratch"
}
[ ! -f "$manifest" ] || cp "$manifest" "$scratch/install_manifest.txt"
[ ! -f "$folders_made" ] || cp "$folders_made" "$scratch/install_folders.txt"
rm -f "$folders_made"
trap restore_manifest EXIT

prefix=/opt/xyzlabel-test
root=$scratch/root
# A folder the system has before the install, which make uninstall must
# leave, where the install makes the rest.
mkdir -p "$root$prefix/share/man"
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
for doc in README.md LICENSE docs/formats.md docs/recipes.md docs/windows.md docs/development.md docs/design.md; do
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
# Its standard output is kept in $scratch/example.out; a script whose last
# command fails by design (diff, when the files differ) gives its STATUS.
# $example_path, when set, comes next on the search path (the folder of the
# Python that has the modules a recipe imports).
run_example() {  # run_example "DOCUMENT..." [STATUS]: runs the script on standard input
    local script=$scratch/example.sh status=0
    cat > "$script"
    shown_in "$1" "$script"
    (cd "$scratch/examples" &&
        PATH=$installed/bin${example_path:+:$example_path}:$PATH bash -euo pipefail "$script") \
        > "$scratch/example.out" || status=$?
    [ "$status" -eq "${2:-0}" ] ||
        fail "the example commands ended with status $status: $(cat "$script")"
}
# For commands that need a program that is not installed: they must be
# shown all the same, and count as run.
skip_example() {  # skip_example "DOCUMENT..." REASON: the script on standard input
    local script=$scratch/example.sh
    cat > "$script"
    shown_in "$1" "$script"
    echo "note: $2: the documents' commands that need it were not run" >&2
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

    # The search paths the README sets after `make install PREFIX=$HOME/.local`,
    # for a home whose .local is the installed prefix: the program and its
    # manual page are then found in the same shell.
    mkdir "$scratch/home"
    ln -s "$installed" "$scratch/home/.local"
    cat > "$scratch/paths.sh" <<'EXAMPLE'
export PATH="$HOME/.local/bin:$PATH"
export MANPATH="$HOME/.local/share/man:${MANPATH-}"
EXAMPLE
    shown_in README.md "$scratch/paths.sh"
    found=$(env -u MANPATH HOME="$scratch/home" PATH=/usr/bin:/bin bash -c \
        'source "$1" && command -v xyzlabel && { ! command -v man > /dev/null || man -w xyzlabel; }' \
        bash "$scratch/paths.sh") || fail "the README's search paths do not find the program: $found"
    [ "$found" = "$scratch/home/.local/bin/xyzlabel" ] ||
        [ "$found" = "$scratch/home/.local/bin/xyzlabel"$'\n'"$scratch/home/.local/share/man/man1/xyzlabel.1" ] ||
        fail "the README's search paths find: $found"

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
    run_example docs/formats.md <<'EXAMPLE'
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

    # The README's recipes from real work, in the folder of the examples
    # above, the bundled molecules standing in for real files. A QM
    # optimisation named as xtb names it, labelled from a PDB file of another
    # name: the listing of the trajectory example.
    run_example "README.md page" <<'EXAMPLE'
examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cp "$examples/trajectory.xyz" xtbopt.log
cp "$examples/trajectory.pdb" glycine.pdb
xyzlabel -x xtbopt.log -p glycine.pdb opt.lab
EXAMPLE
    cmp -s "$scratch/examples/opt.lab" "$docs/examples/trajectory.lab" ||
        fail "the QM optimisation recipe did not give the trajectory's listing"
    # The first step against the last: diff ends with status 1 as they differ.
    run_example README.md 1 <<'EXAMPLE'
diff <(sed -n 3,12p opt.lab) <(tail -n 10 opt.lab)
EXAMPLE
    grep -q '^> N\.GLY\.1\.A ' "$scratch/example.out" ||
        fail "the comparison of the first and last steps shows: $(cat "$scratch/example.out")"
    run_example README.md <<'EXAMPLE'
awk 'NR > 2 && $1 ~ /\.SER\.3\./ { print NR - 2 }' tripeptide.lab | paste -sd, -
EXAMPLE
    [ "$(cat "$scratch/example.out")" = 10,11,12,13,14,15,16 ] &&
        grep -qF '`10,11,12,13,14,15,16`' "$source_dir/README.md" ||
        fail "the atoms of serine 3 are not those the README shows: $(cat "$scratch/example.out")"
    # The same numbers in the labels themselves (--label ... index).
    run_example "README.md page" <<'EXAMPLE'
xyzlabel --label name.res.seq.chain/index tripeptide numbered.lab
grep '\.SER\.3\.' numbered.lab
EXAMPLE
    serine=$(cut -d' ' -f1 "$scratch/example.out" | paste -sd' ' -)
    [ "${serine%% *}" = N.SER.3.A/10 ] && [ "${serine##* }" = OXT.SER.3.A/16 ] &&
        [ "$(wc -l < "$scratch/example.out")" -eq 7 ] &&
        grep -qF '`N.SER.3.A/10`' "$source_dir/README.md" && grep -qF '`OXT.SER.3.A/16`' "$source_dir/README.md" ||
        fail "the numbered labels of serine 3 are not those the README shows: $serine"
    # An MD engine's trajectory, one atom followed through its frames.
    run_example docs/recipes.md <<'EXAMPLE'
examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cp "$examples/trajectory.xyz" run-pos-1.xyz
xyzlabel -x run-pos-1.xyz -p glycine.pdb run.lab
grep '^CA\.GLY\.1\.A ' run.lab
EXAMPLE
    cmp -s "$scratch/examples/run.lab" "$docs/examples/trajectory.lab" &&
        [ "$(grep -c '^CA\.GLY\.1\.A ' "$scratch/example.out")" -eq 3 ] ||
        fail "the MD recipe did not label the trajectory or follow its alpha carbon"
    # Compressed files as archives and long runs keep them: the example
    # trajectory compressed, labelled into a compressed listing that gzip
    # takes whole.
    run_example docs/recipes.md <<'EXAMPLE'
examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
gzip -c "$examples/trajectory.xyz" > run.xyz.gz
gzip -c "$examples/trajectory.pdb" > 1abc.pdb.gz
EXAMPLE
    run_example "docs/recipes.md page" <<<"xyzlabel -x run.xyz.gz -p 1abc.pdb.gz -o run.lab.gz"
    gzip -t "$scratch/examples/run.lab.gz" 2> /dev/null &&
        gzip -dc "$scratch/examples/run.lab.gz" | cmp -s - "$docs/examples/trajectory.lab" ||
        fail "the compressed recipe did not give the trajectory's listing, compressed"
    run_example docs/recipes.md <<<"zcat run.lab.gz | head -n 4"
    head -n 4 "$docs/examples/trajectory.lab" | cmp -s - "$scratch/example.out" ||
        fail "the compressed listing does not start as the trajectory's: $(cat "$scratch/example.out")"
    # An optimised geometry back into its PDB file, and every step as a
    # model: the examples' XYZ files hold their PDB files' coordinates, so
    # the PDB files come back as they are.
    run_example "docs/recipes.md page" <<'EXAMPLE'
examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cp "$examples/tripeptide.xyz" xtbopt.xyz
xyzlabel -f pdb -x xtbopt.xyz -p tripeptide.pdb -o tripeptide-opt.pdb
EXAMPLE
    cmp -s "$scratch/examples/tripeptide-opt.pdb" "$docs/examples/tripeptide.pdb" ||
        fail "the optimised geometry recipe did not give the tripeptide's PDB file"
    run_example "docs/recipes.md page" <<<"xyzlabel -f pdb -x xtbopt.log -p glycine.pdb -o opt.pdb"
    cmp -s "$scratch/examples/opt.pdb" "$docs/examples/trajectory.pdb" ||
        fail "the optimisation as models did not give the trajectory's PDB file"
    # Labelled training data for ASE: the optimisation as extended XYZ, its
    # last frame's atom names as ASE reads them; then a stand-in training
    # set with energies and forces, labelled, and the forces on the alpha
    # carbon of each frame. The Python recipes need ASE (Debian's, for
    # Debian's python3, put first on the search path).
    run_example docs/recipes.md <<<"xyzlabel -f extxyz -x xtbopt.log -p glycine.pdb -o opt.extxyz"
    [ "$(wc -l < "$scratch/examples/opt.extxyz")" -eq 36 ] &&
        sed -n 2p "$scratch/examples/opt.extxyz" | grep -q '^Properties=species:S:1:pos:R:3:atom_name:S:1:' ||
        fail "the extended XYZ recipe did not write the optimisation's frames with their columns"
    ase_recipe='python3 -c '"'"'import ase.io; print(ase.io.read("opt.extxyz", index=":")[-1].arrays["atom_name"])'"'"
    training_recipe=$(cat <<'EXAMPLE'
python3 - <<'EOF'
import ase.io
from ase.calculators.singlepoint import SinglePointCalculator
frames = ase.io.read("xtbopt.log", format="xyz", index=":")
for step, frame in enumerate(frames):
    frame.calc = SinglePointCalculator(frame, energy=-284.1 - step, forces=frame.positions * 0.01)
ase.io.write("train.xyz", frames, format="extxyz")
EOF
xyzlabel -f extxyz -x train.xyz -p glycine.pdb -o train-labelled.xyz
python3 - <<'EOF'
import ase.io
for frame in ase.io.read("train-labelled.xyz", index=":"):
    alpha = frame.arrays["atom_name"] == "CA"
    print(frame.get_potential_energy(), frame.get_forces()[alpha])
EOF
EXAMPLE
)
    if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import ase.io" 2> /dev/null; then
        example_path=/usr/bin run_example docs/recipes.md <<<"$ase_recipe"
        [ "$(cat "$scratch/example.out")" = "['N' 'CA' 'C' 'O' 'OXT' 'H1' 'H2' 'HA2' 'HA3' 'HXT']" ] ||
            fail "ASE reads other atom names from the extended XYZ recipe: $(cat "$scratch/example.out")"
        example_path=/usr/bin run_example docs/recipes.md <<<"$training_recipe"
        [ "$(awk '{ print $1 }' "$scratch/example.out" | paste -sd' ' -)" = "-284.1 -285.1 -286.1" ] &&
            [ "$(grep -c '^-28[456]\.1 \[\[' "$scratch/example.out")" -eq 3 ] ||
            fail "the training set recipe gives: $(cat "$scratch/example.out")"
    else
        skip_example docs/recipes.md "ASE is not installed (Debian package python3-ase)" <<<"$ase_recipe"
        skip_example docs/recipes.md "ASE is not installed (Debian package python3-ase)" <<<"$training_recipe"
    fi

    # An entry in mmCIF, compressed as the archive serves it, and the
    # optimisation written back into its mmCIF file: gemmi's mmCIF of the
    # examples stands in for the archive's. The listing is the PDB file's;
    # the mmCIF format holds one model per step, each with its step's
    # coordinates as the XYZ file spells them.
    cif_entry='examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cp "$examples/assembly.xyz" 2abc.xyz
gemmi convert "$examples/assembly.pdb" 2abc.cif && gzip -f 2abc.cif'
    cif_check='examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cmp 2abc.lab "$examples/assembly.lab"'
    if command -v gemmi > /dev/null 2>&1; then
        run_example docs/recipes.md <<<"$cif_entry"
        run_example "docs/recipes.md page" <<<"xyzlabel -x 2abc.xyz -p 2abc.cif.gz -o 2abc.lab"
        run_example docs/recipes.md <<<"$cif_check"
        run_example docs/recipes.md <<<"gemmi convert glycine.pdb glycine.cif"
        run_example "docs/recipes.md page" <<<"xyzlabel -f cif -x xtbopt.log -p glycine.cif -o opt.cif"
        # Each step's atom lines, in its model, as the XYZ file writes them.
        [ "$(awk '$1 ~ /^[0-9]+$/ && NF > 15 { print $NF ":" $10 ":" $11 ":" $12 }' \
                 "$scratch/examples/opt.cif" | paste -sd' ' -)" = \
          "$(awk 'FNR % 12 > 2 || FNR % 12 == 0 { print int((FNR - 1) / 12) + 1 ":" $2 ":" $3 ":" $4 }' \
                 "$scratch/examples/xtbopt.log" | paste -sd' ' -)" ] ||
            fail "the optimisation written into its mmCIF file does not hold each step's coordinates in its model"
    else
        skip_example docs/recipes.md "gemmi is not installed (Debian package gemmi)" <<<"$cif_entry"
        skip_example "docs/recipes.md page" "gemmi is not installed (Debian package gemmi)" \
            <<<"xyzlabel -x 2abc.xyz -p 2abc.cif.gz -o 2abc.lab"
        skip_example docs/recipes.md "gemmi is not installed (Debian package gemmi)" <<<"$cif_check"
        skip_example docs/recipes.md "gemmi is not installed (Debian package gemmi)" \
            <<<"gemmi convert glycine.pdb glycine.cif"
        skip_example "docs/recipes.md page" "gemmi is not installed (Debian package gemmi)" \
            <<<"xyzlabel -f cif -x xtbopt.log -p glycine.cif -o opt.cif"
    fi

    # An entry converted with Open Babel, from a file and through a pipe: the
    # example assembly is written in Open Babel's layout, so the atom lines
    # of the listing are those of its expected one.
    obabel_entry='examples=$(dirname "$(command -v xyzlabel)")/../share/doc/xyzlabel/examples
cp "$examples/assembly.pdb" 1abc.pdb
obabel 1abc.pdb -oxyz -O 1abc.xyz
xyzlabel 1abc 1abc.lab'
    obabel_pipe='obabel 1abc.pdb -oxyz | xyzlabel -x - -p 1abc.pdb -o 1abc.lab
xyzlabel 1abc - | head -n 4'
    obabel_hydrogens='obabel 1abc.pdb -h -opdb -O 1abc-h.pdb
obabel 1abc-h.pdb -oxyz -O 1abc-h.xyz
xyzlabel --label name.res.seq.chain-serial 1abc-h 1abc-h.lab
grep '"'"'^H\.GLY\.1\.A-'"'"' 1abc-h.lab'
    if command -v obabel > /dev/null 2>&1; then
        run_example docs/recipes.md <<<"$obabel_entry"
        tail -n +3 "$docs/examples/assembly.lab" > "$scratch/assembly-atoms.lab"
        tail -n +3 "$scratch/examples/1abc.lab" | cmp -s - "$scratch/assembly-atoms.lab" ||
            fail "the entry converted with Open Babel gives other atom lines"
        mv "$scratch/examples/1abc.lab" "$scratch/1abc-from-file.lab"
        run_example "docs/recipes.md page" <<<"$obabel_pipe"
        cmp -s "$scratch/1abc-from-file.lab" "$scratch/examples/1abc.lab" ||
            fail "the listing through a pipe differs from the one from the file"
        head -n 4 "$scratch/1abc-from-file.lab" | cmp -s - "$scratch/example.out" ||
            fail "the listing on standard output does not start as the file: $(cat "$scratch/example.out")"
        # The hydrogens Open Babel adds, all named H, each with a label of
        # its own; the first two as docs/formats.md shows them.
        run_example docs/recipes.md <<<"$obabel_hydrogens"
        hydrogens=$(cut -d' ' -f1 "$scratch/example.out")
        [ "$(wc -l <<<"$hydrogens")" -gt 1 ] && [ "$(sort -u <<<"$hydrogens" | wc -l)" -eq "$(wc -l <<<"$hydrogens")" ] ||
            fail "the hydrogens added by Open Babel do not get labels of their own: $hydrogens"
        head -n 2 "$scratch/example.out" > "$scratch/hydrogens"
        shown_in docs/formats.md "$scratch/hydrogens"
    else
        skip_example docs/recipes.md "obabel is not installed (Debian package openbabel)" <<<"$obabel_entry"
        skip_example "docs/recipes.md page" "obabel is not installed (Debian package openbabel)" <<<"$obabel_pipe"
        skip_example docs/recipes.md "obabel is not installed (Debian package openbabel)" <<<"$obabel_hydrogens"
    fi

    # Every command of the program that the README, docs/recipes.md or
    # docs/formats.md shows in a shell block is one of those run above.
    for document in README.md docs/recipes.md docs/formats.md; do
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
        echo "note: man is not installed (Debian package man-db): the manual page was not rendered" >&2
    fi
fi

# make package after make install, as the README has them: the packages are
# staged by an install of their own, which must leave the list of the
# user's install as it was, or make uninstall would look for the files in
# the packaging folder and refuse. The packages go to the scratch folder,
# not to the build folder's.
installed_list=$scratch/installed_list
cp "$manifest" "$installed_list" 2> /dev/null || fail "cmake --install wrote no $manifest"
cpack_command=$(dirname "$cmake_command")/cpack
generators=(TGZ)
if command -v dpkg-shlibdeps > /dev/null 2>&1 && command -v file > /dev/null 2>&1; then
    generators=(DEB TGZ)
else
    echo "note: dpkg-shlibdeps or file is not installed (Debian packages dpkg-dev, file): the package test made the tarball alone" >&2
fi
for generator in "${generators[@]}"; do
    package_args=(-G "$generator" -B "$scratch/package")
    [ -n "$config" ] && package_args+=(-C "$config")
    (cd "$build_dir" && "$cpack_command" "${package_args[@]}") > "$scratch/cpack.log" 2>&1 ||
        fail "cpack -G $generator failed: $(cat "$scratch/cpack.log")"
done
cmp -s "$installed_list" "$manifest" || fail "packaging changed $manifest, which make uninstall reads"
# The package's description whole: a ";" in it once split it as a CMake list.
if [ "${generators[0]}" = DEB ]; then
    description=$(dpkg-deb -f "$scratch/package/xyzlabel_${version}_"*.deb Description 2>&1) || true
    grep -qF '(such as CA.ALA.1.A); every frame' <<<"$description" && grep -qF 'mmCIF' <<<"$description" ||
        fail "the Debian package's description is cut or out of date: $description"
fi
ls "$scratch/package/xyzlabel-$version-Linux.tar.gz" > /dev/null 2>&1 || fail "cpack made no tarball"

# make uninstall: refused for a prefix other than the install's, which it
# names, with nothing removed; then every installed file removed, and every
# folder the install made, leaving only the folder that was there before;
# then, with nothing left to uninstall, a note and status 0.
if command -v make > /dev/null 2>&1; then
    uninstall() {  # uninstall PREFIX: make uninstall from the build folder, into $scratch/uninstall.log
        DESTDIR= make -s -C "$source_dir" uninstall BUILD_DIR="$build_dir" PREFIX="$1" \
            DESTDIR="$root" > "$scratch/uninstall.log" 2>&1
    }
    if uninstall /opt/elsewhere || ! grep -q "PREFIX=$prefix" "$scratch/uninstall.log"; then
        fail "make uninstall with another prefix: $(cat "$scratch/uninstall.log")"
    fi
    [ -x "$program" ] || fail "make uninstall with another prefix removed the program"
    uninstall "$prefix" || fail "make uninstall failed: $(cat "$scratch/uninstall.log")"
    left=$(cd "$root" && find . ! -type d)
    [ -z "$left" ] || fail "make uninstall left: $left"
    [ ! -e "$docs" ] || fail "make uninstall left the folder share/doc/xyzlabel"
    left=$(cd "$root" && find . -mindepth 1 | sort | paste -sd' ' -)
    [ "$left" = "./opt ./opt/xyzlabel-test ./opt/xyzlabel-test/share ./opt/xyzlabel-test/share/man" ] ||
        fail "make uninstall left other folders than the one there before the install: $left"
    if ! uninstall "$prefix" || ! grep -q '^Nothing to uninstall' "$scratch/uninstall.log"; then
        fail "make uninstall with nothing installed: $(cat "$scratch/uninstall.log")"
    fi
else
    echo "note: make is not installed; make uninstall was not tried" >&2
fi

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "install test passed"
