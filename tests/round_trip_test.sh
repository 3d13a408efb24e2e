#!/usr/bin/env bash
# Real round trips through other programs' XYZ writers, from Debian's
# packages: each PDB file is converted to XYZ by a writer, then labelled from
# the unedited PDB file. A PDB file of several models becomes an XYZ
# trajectory of one frame per model. Every coordinate of every frame must
# equal, as a number, the coordinate of the same atom in the model of that
# frame, and every label must be the atom's name.residue.number.chain as the
# columns of that model give them (an ensemble made here holds models of
# other atoms, as entries whose models differ in their waters do).
#
# The writers, each tried where it is installed:
# - Open Babel's obabel, whose layout puts the sign or first digit of a
#   coordinate of 10 or more in column 10;
# - ASE's writer (python3-ase), which writes the PDB columns it read after
#   the coordinates;
# - MDAnalysis's writer (python3-mdanalysis), which writes element symbols,
#   or atom names ("CA", "OD1") when the PDB file it read has no element
#   columns;
# - PyMOL (pymol), which writes its atoms in its own order unless told to
#   keep theirs: such a file must be refused at its first atom whose element
#   disagrees, also when the PDB file has no element columns (its atom names
#   then stand in for them), and the same file in the PDB file's order must
#   pass;
# - atom type numbers in place of the elements, as LAMMPS's dump xyz writes
#   them (Open Babel's file with each element replaced by its type number,
#   1, 2, ... in order of first appearance): numbers are never a
#   disagreement, so such a file is labelled.
# The files: the examples, and with pymol-data, whole entries as Debian ships
# them (header records, TER, CONECT, END, blank chains, waters, alternate
# locations, shifted columns). Skipped (status 77) when no writer is there.
#
# Usage: round_trip_test.sh PROGRAM EXAMPLES_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 PROGRAM EXAMPLES_DIR" >&2
    exit 2
fi
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$2

# Debian's Python, whatever python3 comes first on the PATH: the packages'
# modules are installed for it.
debian_python=/usr/bin/python3
has_module() { [ -x "$debian_python" ] && "$debian_python" -c "import $1" 2>/dev/null; }
writers=()
command -v obabel >/dev/null 2>&1 && writers+=(obabel)
has_module ase.io && writers+=(ase)
has_module MDAnalysis && writers+=(mdanalysis)
has_module pymol && writers+=(pymol)
if [ ${#writers[@]} -eq 0 ]; then
    echo "no XYZ writer is installed; any of the Debian packages openbabel, python3-ase," \
         "python3-mdanalysis, pymol makes it run"
    exit 77
fi
echo "writers: ${writers[*]}"
has_writer() { [[ " ${writers[*]} " == *" $1 "* ]]; }
# What a fuller run needs, one line for make test's summary.
missing=()
has_writer obabel || missing+=("Open Babel (openbabel)")
has_writer ase || missing+=("ASE (python3-ase)")
has_writer mdanalysis || missing+=("MDAnalysis (python3-mdanalysis)")
has_writer pymol || missing+=("PyMOL (pymol)")
has_module gemmi || missing+=("gemmi (python3-gemmi), as a reader")
if [ ${#missing[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${missing[@]}")
    echo "note: not tried, as not installed: ${list%, }"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xyzlabel-round-trip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

pymol_data=/usr/share/pymol
entries=("$examples/tripeptide.pdb" "$examples/assembly.pdb")
peptide=
if [ -d "$pymol_data" ]; then
    # 1tii: six chains, TER, HETATM waters with a blank chain, CONECT, END;
    # 1hpv: FTNOTE and HET records; 3al1: alternate locations and ANISOU;
    # il2: no chain at all; water: 648 waters, blank chains, REMARK lines;
    # small02: four-digit residue numbers; helix_amber: columns shifted by one;
    # names, odd01, tiny: unusual atom and residue names.
    for entry in test/dat/1tii tut/1hpv test/dat/3al1 test/dat/il2 test/dat/water \
                 test/dat/small02 test/dat/helix_amber test/dat/names test/dat/odd01 test/dat/tiny; do
        entries+=("$pymol_data/data/$entry.pdb")
        [ -e "$pymol_data/data/$entry.pdb" ] || entries[-1]="$pymol_data/$entry.pdb"
    done
    peptide=$pymol_data/data/demo/pept.pdb
else
    echo "note: pymol-data is not installed (Debian package pymol-data): its whole entries were not tried"
fi

# The listing against the PDB file's columns: labels and coordinates from
# the model of each frame (a file without MODEL records is one model), each
# frame as many atoms long as its model.
# A coordinate must be the same number to within TOLERANCE.
check_listing() {  # check_listing NAME PDB LISTING TOLERANCE
    awk -v molecule="$1" -v tolerance="$4" '
        function trim(s) { gsub(/^ +| +$/, "", s); return s }
        function differ(a, b) { d = a - b; return d > tolerance || d < -tolerance }
        FNR == NR {
            if (/^MODEL/) { model++; next }
            if (!/^(ATOM  |HETATM)/) next
            m = model ? model : 1
            n = ++atoms[m]
            label[m, n] = trim(substr($0, 13, 4)) "." trim(substr($0, 18, 4)) "." \
                          trim(substr($0, 23, 5)) "." trim(substr($0, 22, 1))
            x[m, n] = substr($0, 31, 8); y[m, n] = substr($0, 39, 8); z[m, n] = substr($0, 47, 8)
            if (m > models) models = m
            next
        }
        {
            # Line n of the frame: the count line, the title, then its atoms.
            if (frame == 0 || n == atoms[frame]) { frame++; n = -2; lines += (atoms[frame] + 2) }
            n++
            if (n < 1) next
            if (frame > models) { print molecule ": line " FNR " is in a frame with no model"; bad++; next }
            if (NF < 4 || $1 != label[frame, n] || differ($2, x[frame, n]) || differ($3, y[frame, n]) ||
                differ($4, z[frame, n])) {
                if (bad < 5)
                    print molecule ": frame " frame ", atom " n ": \"" $0 "\" is not " label[frame, n] " " \
                          x[frame, n] y[frame, n] z[frame, n]
                bad++
            }
        }
        END {
            if (frame != models || FNR != lines) {
                print molecule ": " FNR " lines in " frame " frames for " models " models"; bad++
            }
            if (bad > 0) print molecule ": " bad " atoms wrong"
            exit bad > 0
        }' "$2" "$3" >&2
}

# Writes MOLECULE.xyz from MOLECULE.pdb in the scratch folder with WRITER.
write_xyz() {  # write_xyz WRITER MOLECULE
    local writer=$1 molecule=$2
    case $writer in
        obabel)
            (cd "$scratch" && obabel -ipdb "$molecule.pdb" -oxyz -O "$molecule.xyz" 2> "$molecule.writer.err") ;;
        ase)
            # Its PDB reader gives an empty image for the END after the last
            # model, which a user leaves out too.
            (cd "$scratch" && "$debian_python" -c '
import sys, warnings, ase.io
warnings.simplefilter("ignore")
images = [atoms for atoms in ase.io.read(sys.argv[1], index=":") if len(atoms) > 0]
ase.io.write(sys.argv[2], images)' "$molecule.pdb" "$molecule.xyz" 2> "$molecule.writer.err") ;;
        mdanalysis | mdanalysis-names)
            # Atom names are written when the PDB file read has no element
            # columns: a copy of it cut before them.
            local source=$molecule.pdb
            if [ "$writer" = mdanalysis-names ]; then
                source=$molecule-without-elements.pdb
                awk '/^(ATOM  |HETATM)/ { $0 = substr($0, 1, 76) } { print }' \
                    "$scratch/$molecule.pdb" > "$scratch/$source"
            fi
            (cd "$scratch" && "$debian_python" -c '
import sys, warnings
warnings.simplefilter("ignore")
import MDAnalysis
universe = MDAnalysis.Universe(sys.argv[1])
with MDAnalysis.Writer(sys.argv[2], universe.atoms.n_atoms) as writer:
    for frame in universe.trajectory:
        writer.write(universe.atoms)' "$source" "$molecule.xyz" 2> "$molecule.writer.err") ;;
        types)
            # Open Babel's file, every frame's atom lines numbered by type.
            (cd "$scratch" && obabel -ipdb "$molecule.pdb" -oxyz -O "$molecule.elements.xyz" \
                2> "$molecule.writer.err" &&
             awk 'FNR == 1 { atoms = $1 }
                  (FNR - 1) % (atoms + 2) >= 2 { if (!($1 in type)) type[$1] = ++types; $1 = type[$1] }
                  { print }' "$molecule.elements.xyz" > "$molecule.xyz") ;;
        pymol | pymol-ordered)
            local keep=
            [ "$writer" = pymol-ordered ] && keep='set retain_order, 1; '
            (cd "$scratch" && PATH=/usr/bin:$PATH pymol -cq "$molecule.pdb" -d "${keep}save $molecule.xyz" \
                > "$molecule.writer.err" 2>&1) ;;
    esac
}

failures=0
tried=0
# Converts with WRITER, labels from the unedited PDB file and checks the
# listing; or, with "refused", checks that the run stops with the element
# message.
round_trip() {  # round_trip WRITER PDB [refused]
    local writer=$1 entry=$2 expect=${3:-labelled} molecule tolerance=0.0000005
    molecule=$writer-$(basename "$entry" .pdb)
    # PyMOL holds coordinates in single precision: 26.567 comes back as
    # 26.566999.
    [[ $writer != pymol* ]] || tolerance=0.00001
    tried=$((tried + 1))
    cp "$entry" "$scratch/$molecule.pdb"
    if ! write_xyz "$writer" "$molecule" || [ ! -s "$scratch/$molecule.xyz" ]; then
        echo "FAIL: $molecule: $writer wrote no XYZ file; it said:" >&2
        sed 's/^/    /' "$scratch/$molecule.writer.err" >&2 2>/dev/null || true
        failures=$((failures + 1))
        return
    fi
    local status=0
    (cd "$scratch" && "$program" "$molecule" "$molecule.lab" 2> "$molecule.err") || status=$?
    if [ "$expect" = refused ]; then
        if [ "$status" -ne 1 ] || ! grep -q "^Error: element mismatch: " "$scratch/$molecule.err"; then
            echo "FAIL: $molecule: the atoms in $writer's order were not refused: status $status," \
                 "$(cat "$scratch/$molecule.err")" >&2
            failures=$((failures + 1))
        fi
    elif [ "$status" -ne 0 ]; then
        echo "FAIL: $molecule: the program failed: $(cat "$scratch/$molecule.err")" >&2
        failures=$((failures + 1))
    elif ! check_listing "$molecule" "$scratch/$molecule.pdb" "$scratch/$molecule.lab" "$tolerance"; then
        failures=$((failures + 1))
    fi
}

# An ensemble whose models hold other atoms: the tripeptide, the assembly,
# and the tripeptide again moved, one model each, as entries whose models
# differ (waters that move between models) are. Every frame must take its
# own model's labels.
ensemble=$scratch/ensemble.pdb
awk 'FNR == 1 { if (model++) print "ENDMDL"; printf "MODEL     %4d\n", model }
     /^(ATOM  |HETATM)/ { if (model == 3) $0 = substr($0, 1, 30) sprintf("%8.3f", substr($0, 31, 8) + 1.5) substr($0, 39)
                          print }
     /^TER/ { print }
     END { print "ENDMDL"; print "END" }' "$examples/tripeptide.pdb" "$examples/assembly.pdb" \
    "$examples/tripeptide.pdb" > "$ensemble"

if has_writer obabel; then
    for entry in "${entries[@]}" "$examples/trajectory.pdb" "$ensemble"; do
        round_trip obabel "$entry"
    done
fi
if has_writer ase; then
    for entry in "$examples/tripeptide.pdb" "$examples/assembly.pdb" "$examples/trajectory.pdb"; do
        round_trip ase "$entry"
    done
fi
if has_writer mdanalysis; then
    for entry in "$examples/tripeptide.pdb" "$examples/trajectory.pdb" $peptide; do
        round_trip mdanalysis "$entry"
        round_trip mdanalysis-names "$entry"
    done
fi
if has_writer pymol; then
    for entry in "$examples/tripeptide.pdb" $peptide; do
        round_trip pymol-ordered "$entry"
    done
    # The peptide's atoms in PyMOL's own order (N, CA, C, O, then the side
    # chain) are not the PDB file's (N, CA, CB, CG, ...); so they are when
    # the PDB file has no element columns.
    if [ -n "$peptide" ]; then
        round_trip pymol "$peptide" refused
        awk '/^(ATOM  |HETATM)/ { $0 = substr($0, 1, 76) } { print }' "$peptide" \
            > "$scratch/pept-without-elements.pdb"
        round_trip pymol "$scratch/pept-without-elements.pdb" refused
    fi
fi
if has_writer obabel; then
    for entry in "$examples/tripeptide.pdb" "$examples/trajectory.pdb" $peptide; do
        round_trip types "$entry"
    done
fi

# The PDB format read back. From each PDB file an XYZ file of new
# coordinates is made (each model's moved by a step that grows with the
# model, written with four decimals), the PDB format written from the two,
# and the result read by each reader installed: every model must hold every
# atom with its name, residue, number and chain as the same model of the PDB
# file gives them and the new coordinates to within 0.0005, as many models as
# frames (a file without MODEL records is one frame and one model).
readers=()
has_module MDAnalysis && readers+=(mdanalysis)
has_module gemmi && readers+=(gemmi)
has_module pymol && readers+=(pymol)
command -v obabel >/dev/null 2>&1 && readers+=(obabel)

# Prints "model name residue number chain x y z" for each atom of a PDB
# file as READER reads it, sorted within each model.
read_models() {  # read_models READER PDB
    "$debian_python" - "$1" "$2" <<'PYTHON' 2> "$2.$1.err" | sort -k1,1n -k2,5 -k6,8g
import sys, warnings, subprocess
warnings.simplefilter("ignore")
reader, path = sys.argv[1], sys.argv[2]
rows = []
if reader == "mdanalysis":
    import MDAnalysis
    universe = MDAnalysis.Universe(path)
    for model, _ in enumerate(universe.trajectory, 1):
        for atom in universe.atoms:
            rows.append((model, atom.name, atom.resname, str(atom.resid), atom.chainID or "-", *atom.position))
elif reader == "gemmi":
    import gemmi
    for model, content in enumerate(gemmi.read_structure(path), 1):
        for chain in content:
            for residue in chain:
                for atom in residue:
                    rows.append((model, atom.name, residue.name, str(residue.seqid.num), chain.name or "-",
                                 atom.pos.x, atom.pos.y, atom.pos.z))
elif reader == "pymol":
    from pymol import cmd
    cmd.set("retain_order", 1)
    cmd.load(path, "entry")
    for state in range(1, cmd.count_states("entry") + 1):
        atoms = []
        cmd.iterate_state(state, "entry", "atoms.append((name, resn, resi, chain, x, y, z))",
                          space={"atoms": atoms})
        rows += [(state, n, r, i, c or "-", x, y, z) for n, r, i, c, x, y, z in atoms]
else:
    # Open Babel reads each model as a molecule; its own PDB writer gives
    # back the names, residues and chains it read.
    text = subprocess.run(["obabel", "-ipdb", path, "-opdb"], capture_output=True, text=True).stdout
    model = 1
    for line in text.splitlines():
        # ENDMDL after each model of several, END after a single one.
        if line.startswith("END"):
            model += 1
        elif line.startswith(("ATOM  ", "HETATM")):
            rows.append((model, line[12:16].strip(), line[17:20].strip(), str(int(line[22:26])),
                         line[21].strip() or "-", float(line[30:38]), float(line[38:46]), float(line[46:54])))
for row in rows:
    print("%d %s %s %s %s %.4f %.4f %.4f" % row)
PYTHON
}

pdb_format_round_trip() {  # pdb_format_round_trip PDB
    local entry=$1 molecule
    molecule=pdb-$(basename "$entry" .pdb)
    cp "$entry" "$scratch/$molecule.pdb"
    # The XYZ file, and the atoms expected back in the same form as
    # read_models prints them.
    awk -v xyz="$scratch/$molecule.xyz" -v expected="$scratch/$molecule.expected" '
        function trim(s) { gsub(/^ +| +$/, "", s); return s }
        /^MODEL/ { model++ }
        !/^(ATOM  |HETATM)/ { next }
        {
            m = model ? model : 1; n = ++atoms[m]; if (m > models) models = m
            name[m, n] = trim(substr($0, 13, 4)); residue[m, n] = trim(substr($0, 18, 4))
            number[m, n] = trim(substr($0, 23, 4)) + 0; chain[m, n] = trim(substr($0, 22, 1))
            if (chain[m, n] == "") chain[m, n] = "-"
            element[m, n] = trim(substr($0, 77, 2)); if (element[m, n] == "") element[m, n] = "X"
            step = 0.1234 * m + 0.00004
            x[m, n] = substr($0, 31, 8) + step; y[m, n] = substr($0, 39, 8) - step
            z[m, n] = substr($0, 47, 8) + 2 * step
        }
        END {
            for (m = 1; m <= models; m++) {
                print atoms[m] > xyz; print "frame " m > xyz
                for (n = 1; n <= atoms[m]; n++) {
                    printf "%-2s %12.4f %12.4f %12.4f\n", element[m, n], x[m, n], y[m, n], z[m, n] > xyz
                    printf "%d %s %s %s %s %.4f %.4f %.4f\n", m, name[m, n], residue[m, n], number[m, n],
                           chain[m, n], x[m, n], y[m, n], z[m, n] > expected
                }
            }
        }' "$scratch/$molecule.pdb"
    sort -k1,1n -k2,5 -k6,8g -o "$scratch/$molecule.expected" "$scratch/$molecule.expected"
    tried=$((tried + 1))
    if ! (cd "$scratch" && "$program" -f pdb -x "$molecule.xyz" -p "$molecule.pdb" -o "$molecule.out.pdb" \
              2> "$molecule.err"); then
        echo "FAIL: $molecule: the program failed: $(cat "$scratch/$molecule.err")" >&2
        failures=$((failures + 1))
        return
    fi
    local reader
    for reader in "${readers[@]}"; do
        # MDAnalysis takes every model's atoms from the first model's: it
        # cannot read models of other atoms.
        [[ $reader != mdanalysis || $entry != "$ensemble" ]] || continue
        tried=$((tried + 1))
        if ! read_models "$reader" "$scratch/$molecule.out.pdb" > "$scratch/$molecule.$reader"; then
            echo "FAIL: $molecule: $reader cannot read the output; it said:" >&2
            sed 's/^/    /' "$scratch/$molecule.out.pdb.$reader.err" >&2
            failures=$((failures + 1))
            continue
        fi
        if ! awk -v molecule="$molecule" -v reader="$reader" '
                # Four decimals rounded to three: at most 0.0005 apart.
                function differ(a, b) { d = a - b; return d > 0.0005000001 || d < -0.0005000001 }
                FNR == NR { want[FNR] = $0; count = FNR; next }
                {
                    split(want[FNR], w, " ")
                    if (FNR > count || $1 != w[1] || $2 != w[2] || $3 != w[3] || $4 != w[4] || $5 != w[5] ||
                        differ($6, w[6]) || differ($7, w[7]) || differ($8, w[8])) {
                        if (bad < 5) print molecule ", " reader ": \"" $0 "\" is not \"" want[FNR] "\""
                        bad++
                    }
                }
                END {
                    if (FNR != count) { print molecule ", " reader ": " FNR " atoms read, " count " written"; bad++ }
                    exit bad > 0
                }' "$scratch/$molecule.expected" "$scratch/$molecule.$reader" >&2; then
            failures=$((failures + 1))
        fi
    done
}

if [ ${#readers[@]} -gt 0 ]; then
    echo "PDB readers: ${readers[*]}"
    pdb_entries=("$examples/tripeptide.pdb" "$examples/assembly.pdb" "$examples/trajectory.pdb" "$ensemble")
    # 1hpv (header records, HET, TER, CONECT, MASTER, END) keeps an old
    # entry identifier in columns 73-80 of its atom records, which
    # MDAnalysis cannot read: a copy without them.
    if [ -e "$pymol_data/data/tut/1hpv.pdb" ]; then
        awk '/^(ATOM  |HETATM)/ { $0 = substr($0, 1, 72) } { print }' "$pymol_data/data/tut/1hpv.pdb" \
            > "$scratch/1hpv.pdb"
        pdb_entries+=("$scratch/1hpv.pdb")
    fi
    for entry in "${pdb_entries[@]}"; do
        pdb_format_round_trip "$entry"
    done
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures of $tried round trips failed" >&2
    exit 1
fi
echo "round trips through ${writers[*]}: all $tried listings as expected"
