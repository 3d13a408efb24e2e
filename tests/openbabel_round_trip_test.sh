#!/usr/bin/env bash
# Real round trips through other programs' XYZ writers: each PDB file is
# converted to XYZ by Open Babel's obabel, whose layout puts the sign or
# first digit of a coordinate of 10 or more in column 10, and, where
# Debian's python3-ase is installed, by ASE's writer; then labelled from the
# unedited PDB file. A PDB file of several models becomes an XYZ trajectory
# of one frame per model. Every coordinate of every frame must equal, as a
# number, the coordinate of the same atom in the model of that frame, and
# every label must be the atom's name.residue.number.chain as the columns of
# the first model give them. The files: the examples, and when Debian's
# pymol-data is installed, whole entries as it ships them (header records,
# TER, CONECT, END, blank chains, waters, alternate locations, shifted
# columns). Skipped (status 77) when obabel is missing.
#
# Usage: openbabel_round_trip_test.sh PROGRAM EXAMPLES_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 PROGRAM EXAMPLES_DIR" >&2
    exit 2
fi
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$2
if ! command -v obabel >/dev/null 2>&1; then
    echo "obabel not found (Debian package openbabel): round trip skipped"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xyzlabel-round-trip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

pymol=/usr/share/pymol
entries=("$examples/tripeptide.pdb" "$examples/assembly.pdb")
if [ -d "$pymol" ]; then
    # 1tii: six chains, TER, HETATM waters with a blank chain, CONECT, END;
    # 1hpv: FTNOTE and HET records; 3al1: alternate locations and ANISOU;
    # il2: no chain at all; water: 648 waters, blank chains, REMARK lines;
    # small02: four-digit residue numbers; helix_amber: columns shifted by one;
    # names, odd01, tiny: unusual atom and residue names.
    for entry in test/dat/1tii tut/1hpv test/dat/3al1 test/dat/il2 test/dat/water \
                 test/dat/small02 test/dat/helix_amber test/dat/names test/dat/odd01 test/dat/tiny; do
        entries+=("$pymol/data/$entry.pdb")
        [ -e "$pymol/data/$entry.pdb" ] || entries[-1]="$pymol/$entry.pdb"
    done
else
    echo "pymol-data is not installed (Debian package pymol-data): its entries are not tried"
fi

# The listing against the PDB file's columns: labels from the first model,
# coordinates from the model of each frame (a file without MODEL records is
# one model).
check_listing() {  # check_listing NAME PDB LISTING
    awk -v molecule="$1" '
        function trim(s) { gsub(/^ +| +$/, "", s); return s }
        function differ(a, b) { d = a - b; return d > 0.0000005 || d < -0.0000005 }
        FNR == NR {
            if (/^MODEL/) { model++; next }
            if (!/^(ATOM  |HETATM)/) next
            m = model ? model : 1
            n = ++atoms[m]
            if (m == 1)
                label[n] = trim(substr($0, 13, 4)) "." trim(substr($0, 18, 4)) "." \
                           trim(substr($0, 23, 5)) "." trim(substr($0, 22, 1))
            x[m, n] = substr($0, 31, 8); y[m, n] = substr($0, 39, 8); z[m, n] = substr($0, 47, 8)
            if (m > models) models = m
            next
        }
        {
            frame = int((FNR - 1) / (atoms[1] + 2)) + 1
            n = (FNR - 1) % (atoms[1] + 2) - 1
            if (n < 1) next
            if (frame > models) { print molecule ": line " FNR " is in a frame with no model"; bad++; next }
            if (NF < 4 || $1 != label[n] || differ($2, x[frame, n]) || differ($3, y[frame, n]) ||
                differ($4, z[frame, n])) {
                if (bad < 5)
                    print molecule ": frame " frame ", atom " n ": \"" $0 "\" is not " label[n] " " \
                          x[frame, n] y[frame, n] z[frame, n]
                bad++
            }
        }
        END {
            if (FNR != models * (atoms[1] + 2)) {
                print molecule ": " FNR " lines for " models " frames of " atoms[1] " atoms"; bad++
            }
            if (bad > 0) print molecule ": " bad " atoms wrong"
            exit bad > 0
        }' "$2" "$3" >&2
}

# Converts with WRITER, labels, checks; counts a failure.
failures=0
tried=0
round_trip() {  # round_trip WRITER PDB
    local writer=$1 entry=$2 molecule
    molecule=$writer-$(basename "$entry" .pdb)
    tried=$((tried + 1))
    cp "$entry" "$scratch/$molecule.pdb"
    case $writer in
        obabel) (cd "$scratch" && obabel -ipdb "$molecule.pdb" -oxyz -O "$molecule.xyz" 2>/dev/null) ;;
        ase) (cd "$scratch" && "$ase_python" -c '
import sys, warnings, ase.io
warnings.simplefilter("ignore")
images = [atoms for atoms in ase.io.read(sys.argv[1], index=":") if len(atoms) > 0]
ase.io.write(sys.argv[2], images)' "$molecule.pdb" "$molecule.xyz") ;;
    esac
    if ! printf '%s\n%s\n' "$molecule" "$molecule.lab" |
        (cd "$scratch" && "$program" >/dev/null); then
        echo "FAIL: $molecule: the program failed" >&2
        failures=$((failures + 1))
    elif ! check_listing "$molecule" "$scratch/$molecule.pdb" "$scratch/$molecule.lab"; then
        failures=$((failures + 1))
    fi
}

for entry in "${entries[@]}" "$examples/trajectory.pdb"; do
    round_trip obabel "$entry"
done
# ASE, from Debian's python3-ase, writes "Properties=..." as each frame's
# title and the PDB columns it read after the coordinates; it keeps every
# atom of these files, in order. Its PDB reader gives an empty image for
# the END after the last model, which a user leaves out too.
ase_python=/usr/bin/python3
if [ -x "$ase_python" ] && "$ase_python" -c 'import ase.io' 2>/dev/null; then
    for entry in "$examples/tripeptide.pdb" "$examples/assembly.pdb" "$examples/trajectory.pdb"; do
        round_trip ase "$entry"
    done
else
    echo "ASE is not installed (Debian package python3-ase): its writer is not tried"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures of $tried round trips failed" >&2
    exit 1
fi
echo "round trips through obabel and ASE: every label and coordinate of $tried listings matches"
