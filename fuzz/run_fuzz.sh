#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from the seed corpus in
# the repository, and fails on the first finding. Build the targets first
# with `make fuzz`.
#
#   fuzz/run_fuzz.sh                 every target, FUZZ_SECONDS (60) each
#   FUZZ_SECONDS=600 fuzz/run_fuzz.sh merge_fuzz
#
# New inputs stay in a scratch folder (FUZZ_WORK_DIR, under build-fuzz by
# default); the repository's corpus is only read. A finding is written to
# FUZZ_WORK_DIR/artifacts/ and the script exits with libFuzzer's status.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
bin_dir="${FUZZ_BIN_DIR:-$root/build-fuzz/fuzz}"
seconds="${FUZZ_SECONDS:-60}"
work_dir="${FUZZ_WORK_DIR:-$root/build-fuzz/fuzz-work}"

declare -A corpus=([pdb_scanner_fuzz]=pdb_scanner [merge_fuzz]=merge [cif_reader_fuzz]=cif_reader
                  [gzip_source_fuzz]=gzip [label_formats_fuzz]=label_formats)
# The merge target checks each input many times over (every block size), so
# it keeps to short inputs, which still hold many lines in both files.
# The gzip target reads each input four ways, one of them a byte at a time.
declare -A options=([pdb_scanner_fuzz]="" [merge_fuzz]="-dict=$here/merge.dict -max_len=512"
                  [cif_reader_fuzz]="-dict=$here/cif.dict -max_len=512" [gzip_source_fuzz]="-max_len=4096"
                  [label_formats_fuzz]="-dict=$here/label_formats.dict -max_len=512")

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pdb_scanner_fuzz merge_fuzz cif_reader_fuzz gzip_source_fuzz label_formats_fuzz)

mkdir -p "$work_dir/artifacts"
for target in "${targets[@]}"; do
    if [ -z "${corpus[$target]+set}" ]; then
        echo "run_fuzz.sh: no such target: $target" >&2
        exit 2
    fi
    binary="$bin_dir/$target"
    if [ ! -x "$binary" ]; then
        echo "run_fuzz.sh: $binary is missing; run 'make fuzz' first" >&2
        exit 2
    fi
    scratch="$work_dir/$target"
    mkdir -p "$scratch"
    echo "== $target: ${seconds} s"
    # shellcheck disable=SC2086
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work_dir/artifacts/$target-" ${options[$target]} \
        "$scratch" "$here/corpus/${corpus[$target]}" > "$work_dir/$target.log" 2>&1 || {
        status=$?
        tail -n 40 "$work_dir/$target.log" >&2
        echo "run_fuzz.sh: $target found a fault (status $status); see $work_dir/artifacts/" >&2
        exit "$status"
    }
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$work_dir/$target.log"
done
