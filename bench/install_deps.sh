#!/usr/bin/env bash
# Installs what `make bench` needs and a fresh Debian machine may lack:
# Google Benchmark, python3, /usr/bin/time (for the peak memory) and valgrind
# (for the instruction counts).
set -euo pipefail
packages=()
[ -f /usr/include/benchmark/benchmark.h ] || packages+=(libbenchmark-dev)
command -v python3 >/dev/null 2>&1 || packages+=(python3)
[ -x /usr/bin/time ] || packages+=(time)
command -v valgrind >/dev/null 2>&1 || packages+=(valgrind)   # make bench-callgrind

if [ ${#packages[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing: ${packages[*]} (run as root, or install them)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${packages[@]}"
fi
