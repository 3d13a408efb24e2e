#!/usr/bin/env python3
"""xyzlabel against its floor, on generated molecules.

For each size in --atoms, generates a deterministic molecule in --dir
(tmpfs by default), runs the program once untimed to learn the listing's
size, then times in turn, round after round (ABAB...):
    printf 'mol\\nout.lab\\n' | xyzlabel
    floor_copy mol.xyz mol.pdb out.floor <listing size>
The floor reads both inputs in large blocks and writes an output of the
listing's size, copying with memcpy alone (see floor_copy.h): it is what any
program doing this job on one thread must spend at the least. Each output
is removed before each timed run, so both create a fresh file, and after it,
so that only one output takes room at a time. Prints the
median wall time of each with its range and the medians of its user and
system CPU time, the ratio of the wall times' medians with the lowest,
median and highest ratio of one round, and the peak resident memory of each
(one more run under /usr/bin/time -f %M).

--wine runs the Windows builds (.exe) under Wine instead, the floor with
--crlf (the program writes CR LF there).

--frames F also generates, for each size, a trajectory of the same number
of atom lines in F frames (traj.xyz, with traj.pdb holding one frame's
atoms), times `xyzlabel traj out.traj` in the same rounds, and prints the
time per atom of the single frame and of the trajectory side by side: each
frame after the first reads the PDB file again, and must cost no more per
atom than the first.

The PDB format (`xyzlabel -f pdb mol out.pdb`: the PDB file's records with
the XYZ file's coordinates) and the extended XYZ format (`xyzlabel -f extxyz
mol out.extxyz`) are timed in the same rounds as "pdb" and "extxyz", with
their ratios to the listing printed beside the others.

mmCIF: the generator also writes mol.cif, the same atoms as an _atom_site
loop in the structure archive's layout, and the listing from it is timed in
the same rounds against its own floor, which reads mol.cif in place of
mol.pdb:
    xyzlabel -x mol.xyz -p mol.cif out.cif.lab
    floor_copy mol.xyz mol.cif out.cif.floor <listing size>
with the mmCIF format (`xyzlabel -f cif -x mol.xyz -p mol.cif out.cif`) as
"cif format", and its ratio to the listing from mmCIF.

Compressed inputs: for each size up to --gzip-atoms, both inputs are also
compressed with gzip (its default level, as files are kept), and timed in
the same rounds:
    xyzlabel -x mol.xyz.gz -p mol.pdb.gz out.gz.lab
    igzip -dc mol.xyz.gz mol.pdb.gz > /dev/null    (ISA-L's, the fastest inflate)
    gzip -dc mol.xyz.gz mol.pdb.gz > /dev/null
with the program's ratio to `igzip -dc` (the floor of a compressed run) and
to `gzip -dc`; and the listing written compressed (xyzlabel mol
out.lab.gz), with its ratio to the plain listing.

--callgrind runs each program once on the smallest size under valgrind's
callgrind and prints instructions per atom; the profiles stay in
--profile-dir for callgrind_annotate.
"""

import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ANSWERS = b"mol\nout.lab\n"


def run_timed(argv, cwd, stdin_bytes=None):
    """Runs argv; returns (wall, user, system) seconds. Fails the whole run on a non-zero status."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    process.stdin.write(stdin_bytes or b"")
    process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    errors = process.stderr.read()
    process.stderr.close()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {process.returncode}: {errors.decode(errors='replace')}")
    return wall, usage.ru_utime, usage.ru_stime


def peak_memory(argv, cwd, stdin_bytes):
    """Peak resident memory of one run in KiB, as /usr/bin/time -f %M reports it.

    Through /usr/bin/time (a small process that forks the program) rather
    than from this script, whose own memory a forked child would count
    until it runs the program."""
    report = os.path.join(cwd, "time.txt")
    run_timed(["/usr/bin/time", "-f", "%M", "-o", report] + argv, cwd, stdin_bytes)
    with open(report) as lines:
        kib = int(lines.read().split()[-1])
    os.remove(report)
    return kib


def room_needed(atoms, frames=0, gzip_atoms=0):
    """Bytes of the two inputs and the listing, from the generator's line
    lengths, of the trajectory's XYZ file (its PDB file is small), and of
    the compressed inputs and output."""
    return atoms * (81 + 96 + 47 + 57 + (47 if frames else 0) + (40 if atoms <= gzip_atoms else 0)) + 1000


def free_bytes(folder):
    stat = os.statvfs(folder)
    available = stat.f_bavail * stat.f_frsize
    # A tmpfs takes its pages from memory: what is free there counts too.
    kind = subprocess.run(["stat", "-f", "-c", "%T", folder], capture_output=True, text=True).stdout.strip()
    if kind != "tmpfs":
        return available
    try:
        with open("/proc/meminfo") as info:
            for line in info:
                if line.startswith("MemAvailable:"):
                    available = min(available, int(line.split()[1]) * 1024)
    except OSError:
        pass
    return available


def generate(generator, folder, atoms, base="mol", frames=1):
    start = time.perf_counter()
    # The single frame with its mmCIF file too.
    cif = ["--cif"] if frames == 1 else []
    subprocess.run([generator] + cif + [os.path.join(folder, base), str(atoms), str(frames)], check=True)
    size = sum(os.path.getsize(os.path.join(folder, base + ext)) for ext in (".pdb", ".xyz"))
    what = "molecule" if frames == 1 else f"trajectory, {frames} frames of {atoms // frames} atoms"
    print(f"{what}: {atoms} atom lines, {size / 1e6:.1f} MB of input "
          f"(generated in {time.perf_counter() - start:.1f} s) in {folder}", flush=True)
    return size


def compress(folder):
    """Both inputs gzipped beside themselves, as `gzip -k` keeps them."""
    start = time.perf_counter()
    # The two at once: at 4M atoms gzip takes half a minute for both.
    outputs = [open(os.path.join(folder, name + ".gz"), "wb") for name in ("mol.xyz", "mol.pdb")]
    workers = [subprocess.Popen(["gzip", "-c", name], cwd=folder, stdout=out)
               for name, out in zip(("mol.xyz", "mol.pdb"), outputs)]
    for worker, out in zip(workers, outputs):
        if worker.wait() != 0:
            sys.exit("gzip failed")
        out.close()
    size = sum(os.path.getsize(os.path.join(folder, name)) for name in ("mol.xyz.gz", "mol.pdb.gz"))
    print(f"compressed with gzip: {size / 1e6:.1f} MB (in {time.perf_counter() - start:.1f} s)", flush=True)


def fmt(seconds):
    return f"{seconds * 1000:.1f} ms"


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


class contender:
    """One program of the comparison: how to start it and where it writes."""

    def __init__(self, name, argv, stdin_bytes, output):
        self.name, self.argv, self.stdin_bytes, self.output = name, argv, stdin_bytes, output
        self.times, self.user, self.system = [], [], []

    def run(self, folder):
        # Only one output at a time: at 40M atoms each is 2.3 GB of memory.
        output = os.path.join(folder, self.output)
        remove(output)
        timed = run_timed(self.argv, folder, self.stdin_bytes)
        remove(output)
        return timed


def measure(args, folder, atoms, prefix):
    size = generate(args.generator, folder, atoms)
    program = contender("xyzlabel", prefix + [args.program], ANSWERS, "out.lab")
    run_timed(program.argv, folder, program.stdin_bytes)
    listing = os.path.getsize(os.path.join(folder, "out.lab"))
    remove(os.path.join(folder, "out.lab"))
    floor_argv = prefix + [args.floor] + (["--crlf"] if args.wine else []) + \
        ["mol.xyz", "mol.pdb", "out.floor", str(listing)]
    pdb_format = contender("pdb", prefix + [args.program, "-f", "pdb", "mol", "out.pdb"], None, "out.pdb")
    extxyz_format = contender("extxyz", prefix + [args.program, "-f", "extxyz", "mol", "out.extxyz"], None,
                              "out.extxyz")
    contenders = [program, contender("floor", floor_argv, None, "out.floor"), pdb_format, extxyz_format]
    # The listing from mmCIF against the floor that reads the same bytes.
    cif_floor_argv = prefix + [args.floor] + (["--crlf"] if args.wine else []) + \
        ["mol.xyz", "mol.cif", "out.cif.floor", str(listing)]
    cif = contender("cif", prefix + [args.program, "-x", "mol.xyz", "-p", "mol.cif", "out.cif.lab"], None,
                    "out.cif.lab")
    cif_floor = contender("cif floor", cif_floor_argv, None, "out.cif.floor")
    cif_format = contender("cif format", prefix + [args.program, "-f", "cif", "-x", "mol.xyz", "-p", "mol.cif",
                                                   "out.cif"], None, "out.cif")
    contenders += [cif, cif_floor, cif_format]
    for index, item in enumerate(args.also):
        name, path = item.split("=", 1)
        answers = f"mol\nout.{index}\n".encode()
        contenders.append(contender(name, prefix + [os.path.abspath(path)], answers, f"out.{index}"))
    compressed = []
    if atoms <= args.gzip_atoms:
        compress(folder)
        inputs = ["mol.xyz.gz", "mol.pdb.gz"]
        compressed = [contender("gz in", prefix + [args.program, "-x", inputs[0], "-p", inputs[1], "out.gz.lab"],
                                None, "out.gz.lab"),
                      contender("igzip -dc", ["igzip", "-dc"] + inputs, None, "none"),
                      contender("gzip -dc", ["gzip", "-dc"] + inputs, None, "none"),
                      contender("gz out", prefix + [args.program, "mol", "out.lab.gz"], None, "out.lab.gz")]
        contenders += compressed
    trajectory = None
    if args.frames:
        generate(args.generator, folder, atoms, "traj", args.frames)
        trajectory = contender("trajectory", prefix + [args.program], b"traj\nout.traj\n", "out.traj")
        contenders.append(trajectory)
    # One untimed round warms the caches and the page allocator.
    for c in contenders:
        c.run(folder)
    for _ in range(args.rounds):
        for c in contenders:
            wall, user, system = c.run(folder)
            c.times.append(wall)
            c.user.append(user)
            c.system.append(system)

    floor = contenders[1]
    # Each program's own floor: the mmCIF runs read mol.cif.
    floor_of = {id(c): cif_floor if c in (cif, cif_format) else floor for c in contenders}
    print(f"{atoms} atoms: {size / 1e6:.0f} MB in, {listing / 1e6:.0f} MB out; "
          f"{args.rounds} interleaved rounds, medians (min .. max) of the wall time, of the user and "
          f"system CPU time, and the ratio of the wall times' medians (each round's ratio: min, median, max):")
    for c in contenders:
        median = statistics.median(c.times)
        line = (f"  {c.name:10} {fmt(median):>10}  ({fmt(min(c.times))} .. {fmt(max(c.times))})"
                f"  user {fmt(statistics.median(c.user)):>9}  system {fmt(statistics.median(c.system)):>9}")
        own_floor = floor_of[id(c)]
        if c is not floor and c is not cif_floor:
            ratios = sorted(t / f for t, f in zip(c.times, own_floor.times))
            line += (f"  {median / statistics.median(own_floor.times):.2f} x {own_floor.name}"
                     f"  (rounds {ratios[0]:.2f}, {statistics.median(ratios):.2f}, {ratios[-1]:.2f})")
        print(line, flush=True)
    for form in (pdb_format, extxyz_format):
        print(f"  {form.name} format / listing: "
              f"{statistics.median(form.times) / statistics.median(program.times):.2f}"
              f" (rounds {', '.join(f'{p / l:.2f}' for p, l in zip(form.times, program.times))})", flush=True)
    print(f"  cif format / listing from mmCIF: "
          f"{statistics.median(cif_format.times) / statistics.median(cif.times):.2f}", flush=True)
    if compressed:
        gz_in, igzip, gzip_dc, gz_out = compressed
        for c, name in ((igzip, "igzip -dc"), (gzip_dc, "gzip -dc")):
            ratios = sorted(t / f for t, f in zip(gz_in.times, c.times))
            print(f"  gz in / {name}: {statistics.median(gz_in.times) / statistics.median(c.times):.2f}"
                  f" (rounds {ratios[0]:.2f}, {statistics.median(ratios):.2f}, {ratios[-1]:.2f})", flush=True)
        print(f"  gz out / listing: {statistics.median(gz_out.times) / statistics.median(program.times):.2f}",
              flush=True)
    if trajectory is not None:
        single, frames = statistics.median(program.times), statistics.median(trajectory.times)
        print(f"  per atom: one frame {single / atoms * 1e9:.1f} ns, {args.frames} frames of "
              f"{atoms // args.frames} atoms {frames / atoms * 1e9:.1f} ns ({frames / single:.2f} x)",
              flush=True)
    peaks = []
    for c in contenders:
        peaks.append(f"{c.name} {peak_memory(c.argv, folder, c.stdin_bytes) / 1024:.1f} MiB")
        remove(os.path.join(folder, c.output))
    print("  peak memory: " + ", ".join(peaks), flush=True)


def callgrind(args, folder, atoms):
    generate(args.generator, folder, atoms)
    os.makedirs(args.profile_dir, exist_ok=True)
    programs = [("xyzlabel", args.program, ANSWERS, []), ("pdb", args.program, None, ["-f", "pdb", "mol", "out.pdb"]),
                ("extxyz", args.program, None, ["-f", "extxyz", "mol", "out.extxyz"]),
                ("cif", args.program, None, ["-x", "mol.xyz", "-p", "mol.cif", "out.cif.lab"]),
                ("cif format", args.program, None, ["-f", "cif", "-x", "mol.xyz", "-p", "mol.cif", "out.cif"])]
    programs += [(item.split("=", 1)[0], os.path.abspath(item.split("=", 1)[1]),
                  ANSWERS, []) for item in args.also]
    if args.frames:
        generate(args.generator, folder, atoms, "traj", args.frames)
        programs.append(("trajectory", args.program, b"traj\nout.traj\n", []))
    subprocess.run([args.program], cwd=folder, input=ANSWERS, stdout=subprocess.DEVNULL, check=True)
    listing = os.path.getsize(os.path.join(folder, "out.lab"))
    programs.append(("floor", args.floor, None, ["mol.xyz", "mol.pdb", "out.floor", str(listing)]))
    print(f"callgrind, {atoms} atoms: instructions per atom (whole run, start-up included)")
    for name, path, answers, extra in programs:
        for output in ("out.lab", "out.pdb", "out.extxyz", "out.cif.lab", "out.cif"):
            remove(os.path.join(folder, output))
        profile = os.path.abspath(os.path.join(args.profile_dir, f"callgrind.{name.replace(' ', '-')}.{atoms}"))
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, path] + extra,
                       cwd=folder, input=answers if answers is not None else b"",
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        total = None
        with open(profile) as lines:
            for line in lines:
                if line.startswith("summary:") or line.startswith("totals:"):
                    total = int(line.split()[1])
        print(f"  {name:10} {total / atoms:8.1f}   ({total} instructions; {profile})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built xyzlabel (xyzlabel.exe with --wine)")
    parser.add_argument("--floor", required=True, help="the built floor_copy (floor_copy.exe with --wine)")
    parser.add_argument("--generator", required=True, help="the built make_molecule (native)")
    parser.add_argument("--atoms", default="400000,4000000,40000000",
                        help="comma-separated molecule sizes (default 400000,4000000,40000000)")
    parser.add_argument("--rounds", type=int, default=9, help="timed rounds (at least 9)")
    parser.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                        help="where the molecules and outputs go (default /dev/shm)")
    parser.add_argument("--wine", help="run the programs under this Wine command (e.g. wine)")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another build of the program to time alongside (to compare changes)")
    parser.add_argument("--frames", type=int, default=0,
                        help="also time a trajectory of this many frames of the same atom lines")
    parser.add_argument("--gzip-atoms", type=int, default=4000000,
                        help="time compressed inputs and output at the sizes up to this (default 4000000; 0: none)")
    parser.add_argument("--callgrind", action="store_true",
                        help="instructions per atom under callgrind, on the first size only")
    parser.add_argument("--profile-dir", default="callgrind", help="where --callgrind leaves its profiles")
    args = parser.parse_args()
    if args.rounds < 9 and not args.callgrind:
        parser.error("--rounds must be at least 9")
    args.program = os.path.abspath(args.program)
    args.floor = os.path.abspath(args.floor)
    args.generator = os.path.abspath(args.generator)
    prefix = shlex.split(args.wine) if args.wine else []
    sizes = [int(a) for a in args.atoms.split(",")]
    if args.callgrind:
        sizes = sizes[:1]

    for atoms in sizes:
        base = args.dir
        if base is not None and free_bytes(base) < room_needed(atoms, args.frames, args.gzip_atoms) * 1.2:
            # Too big for memory: the system's temporary folder, on disk.
            print(f"{base} is short of room for {atoms} atoms; using {tempfile.gettempdir()}")
            base = tempfile.gettempdir()
            if free_bytes(base) < room_needed(atoms, args.frames, args.gzip_atoms) * 1.2:
                sys.exit(f"no room for {atoms} atoms in {base}")
        folder = tempfile.mkdtemp(prefix="xyzlabel-bench-", dir=base)
        try:
            if args.callgrind:
                callgrind(args, folder, atoms)
            else:
                measure(args, folder, atoms, prefix)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    if not args.callgrind:
        print("Figures on a shared machine swing from run to run; only the ratios of one run count.")


if __name__ == "__main__":
    main()
