#!/usr/bin/env python3
"""The listing from a .gro, .psf and .mol2 file beside the PDB file of the same atoms.

Writes, in --dir (tmpfs by default), --atoms atoms of water (OW HW1 HW2 a
molecule) as each writer lays them out: mol.gro (GROMACS's columns, residue
and atom numbers wrapping past 99999), mol.psf (EXT widths), mol.mol2 (one
molecule, no substructures), mol.pdb and mol.xyz, a gzipped mol.gro.gz, and
a trajectory of 100 frames of a hundredth of the atoms (traj.gro, traj.xyz).
Then times, round after round, each of
    xyzlabel -x mol.xyz -p mol.EXT -o out.lab
(and the trajectory) under /usr/bin/time, and prints the median wall, user
and system times with the wall time's range, and the peak resident memory.
--also NAME=PATH times another build's listing from the PDB file in the same
rounds.
"""

import argparse
import os
import statistics
import subprocess
import tempfile

NAMES = ["OW", "HW1", "HW2"]


def write_files(folder, atoms):
    with open(os.path.join(folder, "mol.gro"), "w") as gro, open(os.path.join(folder, "mol.xyz"), "w") as xyz, \
            open(os.path.join(folder, "mol.pdb"), "w") as pdb, open(os.path.join(folder, "mol.psf"), "w") as psf, \
            open(os.path.join(folder, "mol.mol2"), "w") as mol2:
        gro.write("water box\n%d\n" % atoms)
        xyz.write("%d\nwater box\n" % atoms)
        psf.write("PSF EXT\n\n         1 !NTITLE\n* water\n\n%10d !NATOM\n" % atoms)
        mol2.write("@<TRIPOS>MOLECULE\nwater\n%d 0 %d\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n" % (atoms, atoms // 3))
        for i in range(atoms):
            residue, name, element = i // 3 + 1, NAMES[i % 3], "O" if i % 3 == 0 else "H"
            x, y, z = (i % 1000) * 0.01, (i // 1000 % 1000) * 0.01, 0.5
            gro.write("%5d%-5s%5s%5d%8.3f%8.3f%8.3f\n" % (residue % 100000, "SOL", name, (i + 1) % 100000, x, y, z))
            xyz.write("%-10s%12.6f%12.6f%12.6f\n" % (element, x * 10, y * 10, z * 10))
            pdb.write("ATOM  %5d  %-3s SOL W%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n"
                      % ((i + 1) % 100000, name, residue % 10000, x * 10, y * 10, z * 10, element))
            psf.write("%10d %-8s %-8d %-8s %-8s %-6s %10.6f %13.4f           0\n"
                      % (i + 1, "WAT", residue, "TIP3", name, "OT", -0.834, 15.9994))
            mol2.write("%7d %-4s %10.4f %10.4f %10.4f %-5s %5d %-8s %8.4f\n"
                       % (i + 1, name, x * 10, y * 10, z * 10, "O.3" if i % 3 == 0 else "H", residue,
                          "HOH%d" % residue, 0.0))
        gro.write("  10.00000  10.00000  10.00000\n")
    subprocess.run(["gzip", "-k", "-f", os.path.join(folder, "mol.gro")], check=True)
    frames, frame_atoms = 100, max(3, atoms // 100)
    with open(os.path.join(folder, "traj.gro"), "w") as gro, open(os.path.join(folder, "traj.xyz"), "w") as xyz:
        for frame in range(frames):
            gro.write("waters t= %d.00000 step= %d\n%5d\n" % (frame, frame * 1000, frame_atoms))
            xyz.write("%d\nframe %d\n" % (frame_atoms, frame))
            for i in range(frame_atoms):
                x, y, z = (i % 100) * 0.01 + frame * 0.001, (i // 100 % 100) * 0.01, 0.5
                gro.write("%5d%-5s%5s%5d%8.3f%8.3f%8.3f\n"
                          % ((i // 3 + 1) % 100000, "SOL", NAMES[i % 3], (i + 1) % 100000, x, y, z))
                xyz.write("%-10s%12.6f%12.6f%12.6f\n" % ("O" if i % 3 == 0 else "H", x * 10, y * 10, z * 10))
            gro.write("   5.00000   5.00000   5.00000\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--atoms", type=int, default=1000000)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH")
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    with tempfile.TemporaryDirectory(prefix="xyzlabel-formats-", dir=arguments.dir) as folder:
        write_files(folder, arguments.atoms)
        runs = [("PDB, " + also.split("=", 1)[0], os.path.abspath(also.split("=", 1)[1]), "mol.xyz", "mol.pdb")
                for also in arguments.also]
        runs += [("PDB", program, "mol.xyz", "mol.pdb"), (".gro", program, "mol.xyz", "mol.gro"),
                 (".gro, gzip", program, "mol.xyz", "mol.gro.gz"), (".psf", program, "mol.xyz", "mol.psf"),
                 (".mol2", program, "mol.xyz", "mol.mol2"), (".gro, 100 frames", program, "traj.xyz", "traj.gro")]
        figures = {run[0]: [] for run in runs}
        for _ in range(arguments.rounds):
            for name, path, xyz, labels in runs:
                result = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", path, "-x", xyz, "-p", labels, "-o",
                                         "out.lab"], cwd=folder, capture_output=True, text=True)
                if result.returncode != 0:
                    raise SystemExit("%s failed: %s" % (name, result.stderr))
                figures[name].append([float(value) for value in result.stderr.split()[-4:]])
                os.remove(os.path.join(folder, "out.lab"))
    print("%d atoms, medians of %d rounds:" % (arguments.atoms, arguments.rounds))
    for name, rows in figures.items():
        wall, user, system = (statistics.median(column) for column in list(zip(*rows))[:3])
        print("  %-17s wall %.2f s (%.2f to %.2f), user %.2f s, system %.2f s, peak %.1f MiB"
              % (name, wall, min(row[0] for row in rows), max(row[0] for row in rows), user, system,
                 max(row[3] for row in rows) / 1024))


if __name__ == "__main__":
    main()
