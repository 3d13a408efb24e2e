#!/usr/bin/env bash
# Labels from GROMACS .gro, CHARMM/NAMD .psf and Tripos .mol2 files against
# what MDAnalysis (python3-mdanalysis) reads from the same files, atom for
# atom: the atom name, the residue name and number, and the chain (.psf: the
# segment, which MDAnalysis names SYSTEM where it is blank; .gro: none).
# Where the program's rules read a field otherwise than MDAnalysis, the
# check holds it to the rule:
# - .gro residue numbers past 99999 are written modulo 100000, and read as
#   written; MDAnalysis counts the wraps, so its number modulo 100000;
# - a .mol2 substructure name that ends in its residue number (ALA12) gives
#   the residue name and number, which MDAnalysis keeps as one name: the two
#   must make its name, or where the name has no number, be its name and
#   its number (the substructure id);
# - MDAnalysis reads no .mol2 chains: ParmEd's reading (python3-parmed) is
#   the peer for those, where it is installed.
# The files: those of tests/data (written by GROMACS, Open Babel, MDAnalysis,
# ASE, PyMOL and ParmEd), a compressed copy of each, and, where the tools are
# installed, files made here of whole entries: GROMACS's solvated, ionised
# interleukin (29,000 atoms) and ParmEd's .psf of it, ParmEd's .psf of a
# protein of seven segments, .gro and .mol2 of it from Open Babel,
# MDAnalysis, PyMOL and ParmEd, and MDAnalysis's .gro of 100,010 residues,
# whose numbers wrap. Skipped (status 77) without MDAnalysis.
#
# Usage: mdanalysis_labels_test.sh PROGRAM DATA_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 PROGRAM DATA_DIR" >&2
    exit 2
fi
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2" && pwd)

# Debian's Python, whatever python3 comes first on the PATH: the packages'
# modules are installed for it.
debian_python=/usr/bin/python3
has_module() { [ -x "$debian_python" ] && "$debian_python" -c "import $1" 2>/dev/null; }
if ! has_module MDAnalysis; then
    echo "MDAnalysis is not installed (Debian package python3-mdanalysis): it reads the files the labels are checked against"
    exit 77
fi
missing=()
has_module parmed || missing+=("ParmEd (python3-parmed), which writes .psf and .mol2 and reads .mol2 chains")
command -v gmx >/dev/null 2>&1 || missing+=("GROMACS (gromacs)")
command -v obabel >/dev/null 2>&1 || missing+=("Open Babel (openbabel)")
has_module pymol || missing+=("PyMOL (pymol)")
pymol_data=/usr/share/pymol/data
[ -e "$pymol_data/demo/1tii.pdb" ] || missing+=("pymol-data, whose entries the larger files are made of")
if [ ${#missing[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${missing[@]}")
    echo "note: not tried, as not installed: ${list%, }"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xyzlabel-mdanalysis-labels-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

files=("$data"/*.gro "$data"/*.psf "$data"/*.mol2)
for file in "$data"/tripeptide.gmx.gro "$data"/tripeptide.parmed.psf "$data"/assembly.pymol.mol2; do
    gzip -c "$file" > "$(basename "$file").gz"
    files+=("$scratch/$(basename "$file").gz")
done

# GROMACS: interleukin 2 with CHARMM's names, in a box of water with sodium
# and chloride ions, and ParmEd's .psf of the same system.
if command -v gmx >/dev/null 2>&1 && [ -e "$pymol_data/demo/il2.pdb" ]; then
    printf 'integrator = steep\nnsteps = 0\n' > em.mdp
    if gmx -quiet pdb2gmx -f "$pymol_data/demo/il2.pdb" -o il2.gro -p il2.top -i il2_posre.itp -ff charmm27 \
           -water tip3p -ignh > gmx.log 2>&1 &&
       gmx -quiet editconf -f il2.gro -o box.gro -d 0.6 -bt cubic >> gmx.log 2>&1 &&
       gmx -quiet solvate -cp box.gro -cs spc216 -o solvated.gro -p il2.top >> gmx.log 2>&1 &&
       gmx -quiet grompp -f em.mdp -c solvated.gro -p il2.top -o ions.tpr -maxwarn 5 >> gmx.log 2>&1 &&
       echo SOL | gmx -quiet genion -s ions.tpr -o il2.ions.gmx.gro -p il2.top -pname SOD -nname CLA -neutral \
           -conc 0.15 >> gmx.log 2>&1; then
        files+=("$scratch/il2.ions.gmx.gro")
        if has_module parmed &&
           "$debian_python" - > parmed.log 2>&1 <<'EOF'; then
import warnings
warnings.filterwarnings("ignore")
import parmed
parmed.gromacs.GROMACS_TOPDIR = "/usr/share/gromacs/top"
parmed.load_file("il2.top", xyz="il2.ions.gmx.gro").save("il2.ions.parmed.psf")
EOF
            files+=("$scratch/il2.ions.parmed.psf")
        fi
    else
        echo "FAIL: GROMACS could not build the solvated interleukin:" >&2
        tail -n 20 gmx.log >&2
        exit 1
    fi
fi

# A protein of seven chains (1tii, waters with a blank chain) as each
# writer writes it: ParmEd's .psf with a segment a chain, .gro and .mol2.
entry=$pymol_data/demo/1tii.pdb
if [ -e "$entry" ]; then
    if command -v obabel >/dev/null 2>&1; then
        obabel "$entry" -ogro -O 1tii.obabel.gro 2> /dev/null
        obabel "$entry" -omol2 -O 1tii.obabel.mol2 2> /dev/null
        files+=("$scratch/1tii.obabel.gro" "$scratch/1tii.obabel.mol2")
    fi
    if has_module pymol; then
        "$debian_python" -c "
from pymol import cmd
cmd.set('retain_order', 1)
cmd.load('$entry')
cmd.save('1tii.pymol.mol2')
" > /dev/null 2>&1
        files+=("$scratch/1tii.pymol.mol2")
    fi
    if has_module parmed; then
        "$debian_python" - "$entry" > /dev/null 2>&1 <<'EOF'
import sys, warnings
warnings.filterwarnings("ignore")
import parmed
structure = parmed.load_file(sys.argv[1])
for residue in structure.residues:
    residue.segid = "P" + residue.chain if residue.chain.strip() else "WAT"
structure.save("1tii.parmed.psf")
structure.save("1tii.parmed.mol2")
EOF
        files+=("$scratch/1tii.parmed.psf" "$scratch/1tii.parmed.mol2")
    fi
    "$debian_python" - "$entry" > /dev/null 2>&1 <<'EOF'
import sys, warnings
warnings.filterwarnings("ignore")
import MDAnalysis
MDAnalysis.Universe(sys.argv[1]).atoms.write("1tii.mdanalysis.gro")
EOF
    files+=("$scratch/1tii.mdanalysis.gro")
fi

# MDAnalysis's .gro of 100,010 one-atom residues: numbers past 99999 wrap.
"$debian_python" - > /dev/null 2>&1 <<'EOF'
import warnings
warnings.filterwarnings("ignore")
import numpy, MDAnalysis
n = 100010
u = MDAnalysis.Universe.empty(n, n_residues=n, atom_resindex=numpy.arange(n), trajectory=True)
u.add_TopologyAttr("names", ["NA"] * n)
u.add_TopologyAttr("resnames", ["NA"] * n)
u.add_TopologyAttr("resids", numpy.arange(1, n + 1))
u.atoms.positions = numpy.zeros((n, 3))
u.atoms.write("wrap.mdanalysis.gro")
EOF
files+=("$scratch/wrap.mdanalysis.gro")

# Each file labelled by the program (one frame of atoms at the origin,
# whose element X is never compared) and read by MDAnalysis, in one run of
# Python.
"$debian_python" - "$program" "${files[@]}" <<'EOF'
import contextlib, gzip, io, os, re, subprocess, sys, warnings
warnings.filterwarnings("ignore")
# MDAnalysis's import warns of a module that Python 3.13 drops, whatever the
# filters say.
with contextlib.redirect_stderr(io.StringIO()):
    import MDAnalysis
    import MDAnalysis.topology.GROParser, MDAnalysis.topology.MOL2Parser, MDAnalysis.topology.PSFParser
    try:
        import parmed
    except ImportError:
        parmed = None

program, files = sys.argv[1], sys.argv[2:]
number_at_end = re.compile(r"-?[0-9]+[A-Za-z]?")


def labels_of(path, atoms):
    with open("atoms.xyz", "w") as xyz:
        xyz.write("%d\nat the origin\n" % atoms + "X 0 0 0\n" * atoms)
    run = subprocess.run([program, "--label", "name|res|seq|chain", "-x", "atoms.xyz", "-p", path, "-o", "-"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("the program failed: " + run.stderr.strip())
    return [line.split()[0].split("|") for line in run.stdout.splitlines()[2:]]


def parmed_mol2(path):
    """The residue name and chain of each atom of the first molecule, as ParmEd reads them ('****' being no
    chain), or None without ParmEd."""
    if parmed is None:
        return None
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as mol2:
        text = mol2.read()
    second = text.find("@<TRIPOS>MOLECULE", text.find("@<TRIPOS>MOLECULE") + 1)
    with open("first.mol2", "w") as first:
        first.write(text if second < 0 else text[:second])
    structure = parmed.load_file("first.mol2", structure=True)
    return [(a.residue.name, "" if a.residue.chain == "****" else a.residue.chain) for a in structure.atoms]


def universe(path):
    """MDAnalysis's reading of the file's atoms, without its coordinates (it reads no .gro box of ASE's)."""
    kind = re.sub(r"\.gz$", "", path).rsplit(".", 1)[1].upper()
    parser = {"GRO": MDAnalysis.topology.GROParser.GROParser, "PSF": MDAnalysis.topology.PSFParser.PSFParser,
              "MOL2": MDAnalysis.topology.MOL2Parser.MOL2Parser}[kind]
    with parser(path) as reader:
        return MDAnalysis.Universe(reader.parse())


def disagreements(path):
    kind = re.sub(r"\.gz$", "", path).rsplit(".", 1)[1]
    atoms = universe(path).atoms
    ours = labels_of(path, len(atoms))
    if len(ours) != len(atoms):
        return len(atoms), ["%d labels for %d atoms" % (len(ours), len(atoms))]
    # MDAnalysis gives the atoms of one substructure id one residue, and so
    # one name: Open Babel numbers each chain's residues from 1, and its
    # .mol2 of several chains holds ids of two residues. Each atom's own
    # substructure name is then ParmEd's.
    residues = parmed_mol2(path) if kind == "mol2" else None
    found = []
    for i, (atom, label) in enumerate(zip(atoms, ours)):
        name, res, seq, chain = label
        problems = []
        if name != atom.name:
            problems.append("name %s, MDAnalysis %s" % (name, atom.name))
        if kind == "gro":
            if res != atom.resname or not re.fullmatch(r"-?[0-9]+", seq) or int(seq) != atom.resid % 100000:
                problems.append("residue %s %s, MDAnalysis %s %d" % (res, seq, atom.resname, atom.resid))
            if chain:
                problems.append("chain %s, where the format has none" % chain)
        elif kind == "psf":
            if res != atom.resname or seq != str(atom.resid):
                problems.append("residue %s %s, MDAnalysis %s %d" % (res, seq, atom.resname, atom.resid))
            if chain != atom.segid and not (chain == "" and atom.segid == "SYSTEM"):
                problems.append("chain %s, MDAnalysis's segment %s" % (chain, atom.segid))
        else:
            resname = residues[i][0] if residues else atom.resname
            whole = res == resname and seq == str(atom.resid)
            split = res and res + seq == resname and number_at_end.fullmatch(seq)
            if not (whole or split):
                problems.append("residue %s %s, MDAnalysis %s %d" % (res, seq, resname, atom.resid))
            if residues and chain != residues[i][1]:
                problems.append("chain %s, ParmEd %s" % (chain, residues[i][1]))
        if problems:
            found.append("atom %d: %s" % (i + 1, "; ".join(problems)))
    return len(atoms), found


failed = 0
atoms = 0
for path in files:
    try:
        read, found = disagreements(path)
    except Exception as error:
        read, found = 0, [str(error)]
    atoms += read
    if found:
        failed += 1
        print("FAIL: %s: %d disagreements, the first: %s" % (os.path.basename(path), len(found), found[0]),
              file=sys.stderr)
if failed:
    print("%d of %d files disagree with MDAnalysis" % (failed, len(files)), file=sys.stderr)
    sys.exit(1)
print("labels of %d .gro, .psf and .mol2 files (%d atoms) as MDAnalysis reads them" % (len(files), atoms))
EOF
