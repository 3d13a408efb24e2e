#!/usr/bin/env bash
# A real round trip through another program's XYZ writer: each PDB file is
# converted to XYZ by Open Babel's obabel, whose layout puts the sign or
# first digit of a coordinate of 10 or more in column 10, then labelled from
# the unedited PDB file. Every coordinate of the listing must equal, as a
# number, the coordinate of the same atom in the PDB file, and every label
# must be that atom's name.residue.number.chain as its columns give them.
# The files: the two examples, and when Debian's pymol-data is installed,
# whole entries as it ships them (header records, TER, CONECT, END, blank
# chains, waters, alternate locations, shifted columns). Skipped (status
# 77) when obabel is missing.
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

failures=0
for entry in "${entries[@]}"; do
    molecule=$(basename "$entry" .pdb)
    cp "$entry" "$scratch/$molecule.pdb"
    (cd "$scratch" && obabel -ipdb "$molecule.pdb" -oxyz -O "$molecule.xyz" 2>/dev/null)
    if ! printf '%s\n%s\n' "$molecule" "$molecule.lab" |
        (cd "$scratch" && "$program" >/dev/null); then
        echo "FAIL: $molecule: the program failed" >&2
        failures=$((failures + 1))
        continue
    fi
    # The PDB records' fixed columns, of the first model, against the
    # listing's tokens.
    if ! awk -v molecule="$molecule" '
        function trim(s) { gsub(/^ +| +$/, "", s); return s }
        function differ(a, b) { d = a - b; return d > 0.0000005 || d < -0.0000005 }
        FNR == NR {
            if (/^ENDMDL/) done = 1
            if (done || !/^(ATOM  |HETATM)/) next
            atoms++
            label[atoms] = trim(substr($0, 13, 4)) "." trim(substr($0, 18, 4)) "." \
                           trim(substr($0, 23, 5)) "." trim(substr($0, 22, 1))
            x[atoms] = substr($0, 31, 8); y[atoms] = substr($0, 39, 8); z[atoms] = substr($0, 47, 8)
            next
        }
        FNR <= 2 { next }
        {
            n = FNR - 2
            if (n > atoms) { print molecule ": line " FNR " has no PDB record"; bad++; next }
            if (NF != 4 || $1 != label[n] || differ($2, x[n]) || differ($3, y[n]) || differ($4, z[n])) {
                if (bad < 5) print molecule ": atom " n ": \"" $0 "\" is not " label[n] " " x[n] y[n] z[n]
                bad++
            }
        }
        END {
            if (FNR - 2 != atoms) { print molecule ": " FNR - 2 " atom lines for " atoms " records"; bad++ }
            if (bad > 0) print molecule ": " bad " atoms wrong"
            exit bad > 0
        }' "$scratch/$molecule.pdb" "$scratch/$molecule.lab" >&2; then
        failures=$((failures + 1))
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "$failures of ${#entries[@]} PDB files failed the round trip" >&2
    exit 1
fi
echo "round trip through obabel: every label and coordinate of ${#entries[@]} PDB files matches"
