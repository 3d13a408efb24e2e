#!/usr/bin/env bash
# Checks what `make test` shows (tests/run_tests.sh) on a small CMake project
# of its own, whose tests pass, fail, skip and cannot start as real ones do:
# a line per test program with its counts, a line per skip reason, a failed
# test shown with everything it printed, CTest's status kept, and the whole
# report left in the build folder; on success nothing of the passing tests'
# output.
#
# Usage: run_tests_test.sh CMAKE CTEST
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 CMAKE CTEST" >&2
    exit 2
fi
cmake_command=$1
ctest_command=$2
runner=$(cd "$(dirname "$0")" && pwd)/run_tests.sh

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xyzlabel-run-tests-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A GoogleTest program stands in as a script that prints what GoogleTest
# prints; the names hold the characters real test names hold.
mkdir "$scratch/project"
cat > "$scratch/project/unit.sh" <<'SCRIPT'
#!/usr/bin/env bash
echo "[==========] Running 1 test from 1 test suite."
case $1 in
pass) echo "[  PASSED  ] 1 test." ;;
skip) echo "/src/unit_test.cpp:12: Skipped"; echo "a Windows case"; echo "[  SKIPPED ] 1 test" ;;
fail) echo "/src/unit_test.cpp:40: Failure"; echo "Expected <equality> & more"; echo "[  FAILED  ] 1 test"; exit 1 ;;
esac
SCRIPT
cat > "$scratch/project/whole.sh" <<'SCRIPT'
#!/usr/bin/env bash
case $1 in
pass)
    # Over the 1 KiB that CTest keeps of a passed test's output by default:
    # the note and the closing line come last, and must be shown whole.
    for check in $(seq 40); do echo "check $check of the round trips: as expected, byte for byte"; done
    echo "note: gemmi is not installed"; echo "all 3 round trips as expected" ;;
skip) echo "writers: none"; echo "no writer is installed; openbabel makes it run"; exit 77 ;;
esac
SCRIPT
cp "$scratch/project/whole.sh" "$scratch/project/writers.sh"
chmod +x "$scratch/project/unit.sh" "$scratch/project/whole.sh" "$scratch/project/writers.sh"
write_project() {  # write_project FAILING: with a failing test or without
    cat > "$scratch/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(summary NONE)
enable_testing()
foreach(n IN ITEMS 1 2 3)
    add_test(NAME "unit.passes/\${n}  # GetParam() = a <case> & more" COMMAND \${CMAKE_CURRENT_SOURCE_DIR}/unit.sh pass)
endforeach()
foreach(n IN ITEMS 1 2)
    add_test(NAME "unit.windows_only/\${n}" COMMAND \${CMAKE_CURRENT_SOURCE_DIR}/unit.sh skip)
endforeach()
set_tests_properties("unit.windows_only/1" "unit.windows_only/2" PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")
add_test(NAME round_trip COMMAND bash \${CMAKE_CURRENT_SOURCE_DIR}/whole.sh pass)
add_test(NAME "round_trip/without_writers  # GetParam() = no writer" COMMAND bash \${CMAKE_CURRENT_SOURCE_DIR}/writers.sh skip)
set_tests_properties("round_trip/without_writers  # GetParam() = no writer" PROPERTIES SKIP_RETURN_CODE 77)
if($1)
    add_test(NAME unit.fails COMMAND \${CMAKE_CURRENT_SOURCE_DIR}/unit.sh fail)
    add_test(NAME cannot_start COMMAND \${CMAKE_CURRENT_SOURCE_DIR}/no_such_program)
endif()
EOF
    "$cmake_command" -S "$scratch/project" -B "$scratch/build" > /dev/null
}

# All pass: a line a program, a line a reason, the notes, and the last line.
write_project OFF
status=0
bash "$runner" "$ctest_command" "$scratch/build" 2 > "$scratch/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a run without failures ended with status $status"
cat > "$scratch/expected" <<EOF
unit     3 passed, 2 skipped
whole    passed: all 3 round trips as expected
writers  1 skipped
skipped: 2 tests of unit: a Windows case
skipped: round_trip/without_writers (writers): no writer is installed; openbabel makes it run
note: whole: gemmi is not installed

EOF
head -n -1 "$scratch/out" | diff "$scratch/expected" - > "$scratch/diff" ||
    fail "the summary of a run without failures differs: $(cat "$scratch/diff")"
tail -n 1 "$scratch/out" | grep -qx "All 4 tests passed, 3 skipped in [0-9]* s; the whole report: $scratch/build/test.log" ||
    fail "the last line of a run without failures: $(tail -n 1 "$scratch/out")"
grep -q 'Passed' "$scratch/build/test.log" || fail "test.log does not hold CTest's report"

# Failures: CTest's status, each failed test in full, the tests it could
# not start among the failed ones.
write_project ON
status=0
bash "$runner" "$ctest_command" "$scratch/build/" 2 > "$scratch/out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a run with failures ended with status 0"
grep -Eqx 'unit +3 passed, 1 FAILED, 2 skipped' "$scratch/out" ||
    fail "a program with failures is not counted as such: $(cat "$scratch/out")"
grep -qx 'FAILED: unit.fails' "$scratch/out" && grep -qx 'Expected <equality> & more' "$scratch/out" ||
    fail "the failed test is not shown in full: $(cat "$scratch/out")"
grep -qx 'FAILED: cannot_start' "$scratch/out" || fail "a test that could not start is not a failure"
grep -Eqx 'cannot_start +1 FAILED' "$scratch/out" || fail "a test that could not start is not a line of its own"
grep -q "^2 of 6 tests FAILED, 3 skipped in [0-9]* s; the whole report: $scratch/build/test.log\$" "$scratch/out" ||
    fail "the last line of a run with failures: $(cat "$scratch/out")"

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "run_tests.sh summarises passes, skips and failures as expected"
