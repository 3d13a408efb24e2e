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
# The PDB format (-f pdb), the mmCIF format (-f cif, from gemmi's mmCIF of
# the examples) and the extended XYZ format (-f extxyz) are read back by the
# readers installed (below).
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
has_module Bio.PDB.MMCIFParser || missing+=("Biopython (python3-biopython), as a reader of mmCIF")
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

# Prints "model name residue number chain x y z" for each atom of a PDB or
# mmCIF file as READER reads it, sorted within each model.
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
elif reader == "biopython":
    from Bio.PDB.MMCIFParser import MMCIFParser
    for model, content in enumerate(MMCIFParser(QUIET=True).get_structure("entry", path), 1):
        for atom in content.get_atoms():
            residue = atom.get_parent()
            hetero, number, code = residue.id
            rows.append((model, atom.get_name(), residue.get_resname(), str(number) + code.strip(),
                         residue.get_parent().id or "-", *atom.coord))
elif reader == "pymol":
    from pymol import cmd
    # Its loader tells on standard output which format it found.
    cmd.feedback("disable", "all", "everything")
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

# Writes XYZ, an XYZ file of new coordinates for the atoms of PDB (each
# model's moved by a step that grows with the frame, written with four
# decimals), and EXPECTED, the atoms in the same form as read_models prints
# them. A frame per model; with FRAMES, that many frames, each taking the
# file's only model (a file without MODEL records is one model).
write_new_coordinates() {  # write_new_coordinates PDB XYZ EXPECTED [FRAMES]
    awk -v xyz="$2" -v expected="$3" -v frames="${4:-0}" '
        function trim(s) { gsub(/^ +| +$/, "", s); return s }
        /^MODEL/ { model++ }
        !/^(ATOM  |HETATM)/ { next }
        {
            m = model ? model : 1; n = ++atoms[m]; if (m > models) models = m
            name[m, n] = trim(substr($0, 13, 4)); residue[m, n] = trim(substr($0, 18, 4))
            number[m, n] = trim(substr($0, 23, 4)) + 0; chain[m, n] = trim(substr($0, 22, 1))
            if (chain[m, n] == "") chain[m, n] = "-"
            element[m, n] = trim(substr($0, 77, 2)); if (element[m, n] == "") element[m, n] = "X"
            x[m, n] = substr($0, 31, 8); y[m, n] = substr($0, 39, 8); z[m, n] = substr($0, 47, 8)
        }
        END {
            if (frames == 0) frames = models
            for (f = 1; f <= frames; f++) {
                m = models == 1 ? 1 : f
                step = 0.1234 * f + 0.00004
                print atoms[m] > xyz; print "frame " f > xyz
                for (n = 1; n <= atoms[m]; n++) {
                    printf "%-2s %12.4f %12.4f %12.4f\n", element[m, n], x[m, n] + step, y[m, n] - step,
                           z[m, n] + 2 * step > xyz
                    printf "%d %s %s %s %s %.4f %.4f %.4f\n", f, name[m, n], residue[m, n], number[m, n],
                           chain[m, n], x[m, n] + step, y[m, n] - step, z[m, n] + 2 * step > expected
                }
            }
        }' "$1"
    sort -k1,1n -k2,5 -k6,8g -o "$3" "$3"
}

# Reads OUTPUT with READER and compares its atoms with EXPECTED (written by
# write_new_coordinates): the same models, names, residues, numbers and
# chains, each coordinate to within TOLERANCE.
check_models() {  # check_models MOLECULE READER OUTPUT EXPECTED TOLERANCE
    local molecule=$1 reader=$2 output=$3 expected=$4
    tried=$((tried + 1))
    if ! read_models "$reader" "$output" > "$output.$reader"; then
        echo "FAIL: $molecule: $reader cannot read the output; it said:" >&2
        sed 's/^/    /' "$output.$reader.err" >&2
        failures=$((failures + 1))
        return
    fi
    if ! awk -v molecule="$molecule" -v reader="$reader" -v tolerance="$5" '
            function differ(a, b) { d = a - b; return d > tolerance || d < -tolerance }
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
            }' "$expected" "$output.$reader" >&2; then
        failures=$((failures + 1))
    fi
}

pdb_format_round_trip() {  # pdb_format_round_trip PDB
    local entry=$1 molecule reader
    molecule=pdb-$(basename "$entry" .pdb)
    cp "$entry" "$scratch/$molecule.pdb"
    write_new_coordinates "$scratch/$molecule.pdb" "$scratch/$molecule.xyz" "$scratch/$molecule.expected"
    tried=$((tried + 1))
    if ! (cd "$scratch" && "$program" -f pdb -x "$molecule.xyz" -p "$molecule.pdb" -o "$molecule.out.pdb" \
              2> "$molecule.err"); then
        echo "FAIL: $molecule: the program failed: $(cat "$scratch/$molecule.err")" >&2
        failures=$((failures + 1))
        return
    fi
    for reader in "${readers[@]}"; do
        # MDAnalysis takes every model's atoms from the first model's: it
        # cannot read models of other atoms.
        [[ $reader != mdanalysis || $entry != "$ensemble" ]] || continue
        check_models "$molecule" "$reader" "$scratch/$molecule.out.pdb" "$scratch/$molecule.expected" 0.0005000001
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

# The mmCIF format read back. Each example's PDB file is written as mmCIF by
# gemmi, the mmCIF format written from it and an XYZ file of new
# coordinates, and the result read by gemmi, Biopython (MMCIFParser) and
# PyMOL, each where installed: every model must hold every atom with its
# name, residue, number and chain as the PDB file gives them and the XYZ
# file's coordinates, which are written as they stand (PyMOL and Biopython
# hold them in single precision, which four decimals survive), as many
# models as frames: a file of several models gives each frame its own, a
# file of one model is repeated for every frame.
cif_readers=()
has_module gemmi && cif_readers+=(gemmi)
has_module Bio.PDB.MMCIFParser && cif_readers+=(biopython)
has_module pymol && cif_readers+=(pymol)

cif_format_round_trip() {  # cif_format_round_trip PDB [FRAMES]
    local entry=$1 frames=${2:-} molecule reader
    molecule=cif-$(basename "$entry" .pdb)${frames:+-$frames-frames}
    cp "$entry" "$scratch/$molecule.pdb"
    tried=$((tried + 1))
    if ! "$debian_python" -c '
import sys, gemmi
structure = gemmi.read_structure(sys.argv[1])
structure.setup_entities()
# With group_PDB (ATOM, HETATM), as the archive writes it: Biopython needs it.
groups = gemmi.MmcifOutputGroups(True)
groups.group_pdb = True
structure.make_mmcif_document(groups).write_file(sys.argv[2])' "$scratch/$molecule.pdb" "$scratch/$molecule.cif" \
            2> "$scratch/$molecule.writer.err"; then
        echo "FAIL: $molecule: gemmi wrote no mmCIF file; it said:" >&2
        sed 's/^/    /' "$scratch/$molecule.writer.err" >&2
        failures=$((failures + 1))
        return
    fi
    write_new_coordinates "$scratch/$molecule.pdb" "$scratch/$molecule.xyz" "$scratch/$molecule.expected" "$frames"
    if ! (cd "$scratch" && "$program" -f cif -x "$molecule.xyz" -p "$molecule.cif" -o "$molecule.out.cif" \
              2> "$molecule.err"); then
        echo "FAIL: $molecule: the program failed: $(cat "$scratch/$molecule.err")" >&2
        failures=$((failures + 1))
        return
    fi
    for reader in "${cif_readers[@]}"; do
        check_models "$molecule" "$reader" "$scratch/$molecule.out.cif" "$scratch/$molecule.expected" 0.00001
    done
}

if has_module gemmi && [ ${#cif_readers[@]} -gt 0 ]; then
    echo "mmCIF readers: ${cif_readers[*]}"
    for entry in "$examples/tripeptide.pdb" "$examples/assembly.pdb" "$examples/trajectory.pdb" "$ensemble"; do
        cif_format_round_trip "$entry"
    done
    # One model, three frames: three models.
    cif_format_round_trip "$examples/tripeptide.pdb" 3
fi

# The extended XYZ format read back. Each PDB file is converted to XYZ (by
# Open Babel, or by ASE where Open Babel is not there), written with
# -f extxyz, and read by each reader installed: ASE (ase.io.read with
# index=":"), Open Babel's XYZ reader (elements and positions only), and a
# small reader written here from the published definition of the format
# (libAtoms' extxyz: key=value pairs, Properties as name:type:count
# triplets, atom lines split at white space), which reads every column.
# Every frame must hold its model's atoms: the species their element
# columns name, the positions to within 0.00001, and the label columns
# (atom_name, residue_name, residue_number, chain) as the model's columns
# give them, an empty one as '.'. An input that is already extended XYZ
# (written by ASE with made-up forces, an energy, a cell and ASE's own
# columns from the PDB file) must come back with all of it.
extxyz_readers=(plain)
has_module ase.io && extxyz_readers+=(ase)
command -v obabel >/dev/null 2>&1 && extxyz_readers+=(obabel)

# check_extxyz READER PDB OUTPUT [EXPECTED]: EXPECTED, written by
# write_with_forces, holds what each frame must carry besides.
check_extxyz() {
    "$debian_python" - "$@" <<'PYTHON'
import json, subprocess, sys, warnings
warnings.simplefilter("ignore")
reader, pdb_path, path = sys.argv[1:4]
expected_extra = json.load(open(sys.argv[4])) if len(sys.argv) > 4 else None

# The PDB file's models, each a list of atoms by their columns.
models, atoms = [], None
for line in open(pdb_path):
    if line.startswith("MODEL"):
        atoms = []
        models.append(atoms)
    elif line.startswith(("ATOM  ", "HETATM")):
        if atoms is None:
            atoms = []
            models.append(atoms)
        element = line[76:78].strip()
        atoms.append({"labels": [line[12:16].strip() or ".", line[17:21].strip() or ".",
                                 line[22:27].strip() or ".", line[21].strip() or "."],
                      "element": element.capitalize() if element.isalpha() else None,
                      "position": [float(line[30:38]), float(line[38:46]), float(line[46:54])]})

def read_pairs(comment):
    """The key=value pairs of a comment line, as the definition gives them."""
    pairs, at, text = {}, 0, comment.strip()
    def string():
        nonlocal at
        out = ""
        if text[at] == '"':
            at += 1
            while text[at] != '"':
                if text[at] == "\\":
                    at += 1
                out += text[at]
                at += 1
            at += 1
            return out
        if text[at] in "[{":
            close, depth, start = "]" if text[at] == "[" else "}", 0, at
            while True:
                depth += text[at] == text[start]
                depth -= text[at] == close
                at += 1
                if depth == 0:
                    return text[start:at]
        while at < len(text) and text[at] not in ' \t="':
            if text[at] == "\\":
                at += 1
            out += text[at]
            at += 1
        return out
    while at < len(text):
        key = string()
        while text[at] in " \t":
            at += 1
        assert text[at] == "=", "no = after " + key
        at += 1
        while text[at] in " \t":
            at += 1
        pairs[key] = string()
        while at < len(text) and text[at] in " \t":
            at += 1
    return pairs

def read_plain(path):
    """Frames as lists of atoms, each a dict of its columns, by Properties."""
    lines, frames, at = open(path).read().split("\n"), [], 0
    while at < len(lines) and lines[at].strip():
        count, pairs = int(lines[at]), read_pairs(lines[at + 1])
        fields = pairs.pop("Properties").split(":")
        columns = [(fields[i], fields[i + 1], int(fields[i + 2])) for i in range(0, len(fields), 3)]
        convert = {"R": float, "I": int, "S": str, "L": lambda word: word in ("T", "True")}
        frame = []
        for line in lines[at + 2:at + 2 + count]:
            words, atom = line.split(), {}
            assert len(words) == sum(c for _, _, c in columns), line
            for name, kind, width in columns:
                values = [convert[kind](word) for word in words[:width]]
                atom[name], words = values if width > 1 else values[0], words[width:]
            frame.append(atom)
        frames.append((frame, pairs))
        at += count + 2
    return frames

frames = []  # each: species, positions, labels (or None), forces (or None), info
if reader == "ase":
    import ase.io
    for atoms in ase.io.read(path, index=":", format="extxyz"):
        labels = list(zip(*(atoms.arrays[name] for name in
                            ("atom_name", "residue_name", "residue_number", "chain"))))
        forces = atoms.get_forces().tolist() if atoms.calc is not None and "forces" in atoms.calc.results else None
        extra = {"energy": atoms.get_potential_energy() if atoms.calc is not None else None,
                 "cell": atoms.cell.tolist(), "pbc": atoms.pbc.tolist(),
                 "residuenames": atoms.arrays["residuenames"].tolist() if "residuenames" in atoms.arrays else None}
        frames.append((atoms.get_chemical_symbols(), atoms.positions.tolist(), labels, forces, extra))
elif reader == "plain":
    for frame, pairs in read_plain(path):
        labels = [(a["atom_name"], a["residue_name"], a["residue_number"], a["chain"]) for a in frame]
        forces = [a["forces"] for a in frame] if frame and "forces" in frame[0] else None
        extra = {"energy": float(pairs["energy"]) if "energy" in pairs else None,
                 "cell": [[float(v) for v in pairs["Lattice"].split()[3 * i:3 * i + 3]] for i in range(3)]
                 if "Lattice" in pairs else None,
                 "pbc": [v == "T" for v in pairs["pbc"].split()] if "pbc" in pairs else None,
                 "residuenames": [a["residuenames"] for a in frame] if frame and "residuenames" in frame[0] else None}
        frames.append(([a["species"] for a in frame], [a["pos"] for a in frame], labels, forces, extra))
else:
    text = subprocess.run(["obabel", "-ixyz", path, "-oxyz"], capture_output=True, text=True).stdout.split("\n")
    at = 0
    while at < len(text) and text[at].strip():
        count = int(text[at])
        rows = [line.split() for line in text[at + 2:at + 2 + count]]
        frames.append(([r[0] for r in rows], [[float(v) for v in r[1:4]] for r in rows], None, None, None))
        at += count + 2

bad = []
if len(frames) != len(models):
    bad.append("%d frames for %d models" % (len(frames), len(models)))
for number, ((species, positions, labels, forces, extra), model) in enumerate(zip(frames, models), 1):
    if len(species) != len(model):
        bad.append("frame %d: %d atoms for %d records" % (number, len(species), len(model)))
    for index, atom in enumerate(model[:len(species)]):
        where = "frame %d, atom %d" % (number, index + 1)
        if atom["element"] is not None and species[index] != atom["element"]:
            bad.append("%s: species %s, not %s" % (where, species[index], atom["element"]))
        if any(abs(a - b) > 0.00001 for a, b in zip(positions[index], atom["position"])):
            bad.append("%s: position %s, not %s" % (where, positions[index], atom["position"]))
        if labels is not None and list(labels[index]) != atom["labels"]:
            bad.append("%s: labels %s, not %s" % (where, list(labels[index]), atom["labels"]))
    if expected_extra is not None and extra is not None:
        want = expected_extra[number - 1]
        if forces is None or any(abs(a - b) > 1e-9 for f, g in zip(forces, want["forces"]) for a, b in zip(f, g)):
            bad.append("frame %d: forces %s, not %s" % (number, forces and forces[:2], want["forces"][:2]))
        for key in ("energy", "cell", "pbc", "residuenames"):
            if extra[key] != want[key]:
                bad.append("frame %d: %s %s, not %s" % (number, key, extra[key], want[key]))
for line in bad[:5]:
    print("%s, %s: %s" % (path, reader, line))
sys.exit(1 if bad else 0)
PYTHON
}

# Writes MOLECULE.xyz from MOLECULE.pdb with ASE, each model a frame with
# made-up forces, an energy, a cell and periodic boundaries, and what each
# frame carries into MOLECULE.expected.json.
write_with_forces() {  # write_with_forces MOLECULE
    (cd "$scratch" && "$debian_python" - "$1" <<'PYTHON'
import json, sys, warnings
warnings.simplefilter("ignore")
import numpy as np, ase.io
from ase.calculators.singlepoint import SinglePointCalculator
molecule = sys.argv[1]
images = [atoms for atoms in ase.io.read(molecule + ".pdb", index=":") if len(atoms) > 0]
expected = []
for number, atoms in enumerate(images, 1):
    forces = np.arange(3 * len(atoms)).reshape(-1, 3) * 0.125 - number
    energy = -100.5 - number
    atoms.cell, atoms.pbc = [[30.0, 0, 0], [0, 31.0, 0], [0, 0, 32.0]], [True, True, False]
    atoms.calc = SinglePointCalculator(atoms, energy=energy, forces=forces)
    expected.append({"forces": forces.tolist(), "energy": energy, "cell": atoms.cell.tolist(),
                     "pbc": [True, True, False],
                     # Held with the blank of the record's column 21, written as a word.
                     "residuenames": [name.strip() for name in atoms.arrays["residuenames"]]})
ase.io.write(molecule + ".xyz", images, format="extxyz")
json.dump(expected, open(molecule + ".expected.json", "w"))
PYTHON
    ) 2> "$scratch/$1.writer.err"
}

extxyz_round_trip() {  # extxyz_round_trip PDB [forces]
    local entry=$1 how=${2:-} molecule reader
    molecule=extxyz-$(basename "$entry" .pdb)${how:+-$how}
    cp "$entry" "$scratch/$molecule.pdb"
    tried=$((tried + 1))
    local written=0
    if [ "$how" = forces ]; then
        write_with_forces "$molecule" && written=1
    elif command -v obabel >/dev/null 2>&1; then
        (cd "$scratch" && obabel -ipdb "$molecule.pdb" -oxyz -O "$molecule.xyz" 2> "$molecule.writer.err") &&
            written=1
    else
        write_xyz ase "$molecule" && written=1
    fi
    if [ "$written" -ne 1 ] || [ ! -s "$scratch/$molecule.xyz" ]; then
        echo "FAIL: $molecule: no XYZ file was written; the writer said:" >&2
        sed 's/^/    /' "$scratch/$molecule.writer.err" >&2 2>/dev/null || true
        failures=$((failures + 1))
        return
    fi
    if ! (cd "$scratch" && "$program" -f extxyz -x "$molecule.xyz" -p "$molecule.pdb" -o "$molecule.extxyz" \
              2> "$molecule.err"); then
        echo "FAIL: $molecule: the program failed: $(cat "$scratch/$molecule.err")" >&2
        failures=$((failures + 1))
        return
    fi
    for reader in "${extxyz_readers[@]}"; do
        tried=$((tried + 1))
        local expected=()
        [ "$how" != forces ] || expected=("$scratch/$molecule.expected.json")
        if ! check_extxyz "$reader" "$scratch/$molecule.pdb" "$scratch/$molecule.extxyz" "${expected[@]}" >&2; then
            failures=$((failures + 1))
        fi
    done
}

if [ -x "$debian_python" ] && { has_writer obabel || has_writer ase; }; then
    echo "extended XYZ readers: ${extxyz_readers[*]}"
    extxyz_entries=("$examples/tripeptide.pdb" "$examples/assembly.pdb" "$examples/trajectory.pdb" "$ensemble")
    # 1tii: waters with a blank chain; il2: no chain at all; 3al1:
    # alternate locations; water: 648 waters; small02: four-digit
    # residue numbers; names, odd01: unusual atom and residue names.
    for entry in test/dat/1tii test/dat/il2 test/dat/3al1 test/dat/water test/dat/small02 test/dat/names \
                 test/dat/odd01; do
        [ ! -e "$pymol_data/data/$entry.pdb" ] || extxyz_entries+=("$pymol_data/data/$entry.pdb")
    done
    for entry in "${extxyz_entries[@]}"; do
        extxyz_round_trip "$entry"
    done
    if has_writer ase; then
        for entry in "$examples/tripeptide.pdb" "$examples/trajectory.pdb"; do
            extxyz_round_trip "$entry" forces
        done
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures of $tried round trips failed" >&2
    exit 1
fi
echo "round trips through ${writers[*]}: all $tried checks as expected (listings, -f pdb, -f cif and -f extxyz read back)"
