#!/usr/bin/env bash
# Installs what `make bench` needs and a fresh Debian machine may lack:
# Google Benchmark, python3, /usr/bin/time (for the peak memory), valgrind
# (for the instruction counts), and gzip and ISA-L's igzip (the compressed
# inputs are made with the one and timed beside both).
set -euo pipefail
packages=()
[ -f /usr/include/benchmark/benchmark.h ] || packages+=(libbenchmark-dev)
command -v python3 >/dev/null 2>&1 || packages+=(python3)
[ -x /usr/bin/time ] || packages+=(time)
command -v valgrind >/dev/null 2>&1 || packages+=(valgrind)   # make bench-callgrind
command -v gzip >/dev/null 2>&1 || packages+=(gzip)
command -v igzip >/dev/null 2>&1 || packages+=(isal)

if [ ${#packages[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing: ${packages[*]} (run as root, or install them)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${packages[@]}"
fi
