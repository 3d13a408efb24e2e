#!/usr/bin/env python3
"""Throughput of xyzlabel against paste and cat on a generated molecule.

Generates a deterministic molecule of --atoms atoms in --dir (tmpfs by
default), then runs in turn, round after round:
    printf 'mol\\nout.lab\\n' | xyzlabel
    paste -d ' ' mol.pdb mol.xyz > out
    cat mol.xyz mol.pdb > out
and prints the median wall time of each, the two ratios and the program's
peak resident memory (ru_maxrss of the program's own process, the figure
/usr/bin/time -f %M prints). The files are removed at the end unless
--keep is given.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ANSWERS = b"mol\nout.lab\n"


def run_timed(argv, cwd, stdin_bytes=None, stdout_path=None):
    """Runs argv, returns (wall seconds, peak RSS in KiB, exit status).

    The clock starts before the output file is opened, so emptying an old
    output counts, as it does for `cmd > out` in a shell and for the
    program, which empties its own output file."""
    start = time.perf_counter()
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        process = subprocess.Popen(
            argv, cwd=cwd, stdin=subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL,
            stdout=stdout, stderr=subprocess.PIPE)
        if stdin_bytes is not None:
            process.stdin.write(stdin_bytes)
            process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        errors = process.stderr.read()
        process.stderr.close()
    finally:
        if stdout_path:
            stdout.close()
    if process.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {process.returncode}: {errors.decode(errors='replace')}")
    return wall, usage.ru_maxrss, process.returncode


def peak_memory(program, folder, answers):
    """Peak resident memory of one run in KiB, as /usr/bin/time -f %M reports it.

    Measured through /usr/bin/time (a small process that forks the program)
    rather than from this script, whose own memory a forked child would
    count until it runs the program."""
    report = os.path.join(folder, "time.txt")
    run_timed(["/usr/bin/time", "-f", "%M", "-o", report, program], folder, answers)
    with open(report) as lines:
        return int(lines.read().split()[-1])


def generate(generator, folder, atoms):
    start = time.perf_counter()
    subprocess.run([generator, os.path.join(folder, "mol"), str(atoms)], check=True)
    size = sum(os.path.getsize(os.path.join(folder, "mol" + ext)) for ext in (".pdb", ".xyz"))
    print(f"molecule: {atoms} atoms, {size / 1e6:.1f} MB of input "
          f"(generated in {time.perf_counter() - start:.1f} s) in {folder}")
    return size


def fmt(seconds):
    return f"{seconds * 1000:8.1f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built xyzlabel")
    parser.add_argument("--generator", required=True, help="the built make_molecule")
    parser.add_argument("--atoms", type=int, default=4000000)
    parser.add_argument("--runs", type=int, default=7, help="rounds of the three commands (at least 5)")
    parser.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                        help="where the molecule and outputs go (default /dev/shm)")
    parser.add_argument("--output", help="where the program writes (default: in --dir); /dev/null saves room")
    parser.add_argument("--memory-only", action="store_true", help="one run of the program, peak memory only")
    parser.add_argument("--keep", action="store_true", help="keep the generated files")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another build of the program to time alongside (to compare changes)")
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    folder = tempfile.mkdtemp(prefix="xyzlabel-bench-", dir=args.dir)
    try:
        size = generate(os.path.abspath(args.generator), folder, args.atoms)
        answers = ANSWERS if args.output is None else f"mol\n{args.output}\n".encode()
        if args.memory_only:
            start = time.perf_counter()
            rss = peak_memory(program, folder, answers)
            wall = time.perf_counter() - start
            print(f"xyzlabel: {fmt(wall)}, peak memory {rss} KiB ({rss / 1024:.2f} MiB), "
                  f"{size / wall / 1e9:.2f} GB/s of input")
            return
        out = os.path.join(folder, "out")
        commands = {
            "xyzlabel": lambda: run_timed([program], folder, answers),
            **{name: (lambda path=os.path.abspath(path): run_timed([path], folder, answers))
               for name, path in (item.split("=", 1) for item in args.also)},
            "paste": lambda: run_timed(["paste", "-d", " ", "mol.pdb", "mol.xyz"], folder, None, out),
            "cat": lambda: run_timed(["cat", "mol.xyz", "mol.pdb"], folder, None, out),
        }
        times = {name: [] for name in commands}
        # One untimed round warms the caches and the page allocator.
        for run in commands.values():
            run()
        for _ in range(max(args.runs, 1)):
            for name, run in commands.items():
                times[name].append(run()[0])
        median = {name: statistics.median(values) for name, values in times.items()}
        print(f"runs: {args.runs} rounds, interleaved; medians (min .. max):")
        for name, values in times.items():
            print(f"  {name:9}{fmt(median[name])}   ({fmt(min(values)).strip()} .. {fmt(max(values)).strip()})"
                  f"   {size / median[name] / 1e9:5.2f} GB/s of input")
        peak = peak_memory(program, folder, answers)
        print(f"xyzlabel / paste: {median['xyzlabel'] / median['paste']:.3f}   (target <= 0.30)")
        print(f"xyzlabel / cat:   {median['xyzlabel'] / median['cat']:.3f}   (target <= 1.6, aim 1.0)")
        print(f"xyzlabel peak memory: {peak} KiB ({peak / 1024:.2f} MiB)   (target <= 8 MiB)")
    finally:
        if args.keep:
            print(f"kept {folder}")
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
