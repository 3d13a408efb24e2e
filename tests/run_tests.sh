#!/usr/bin/env bash
# `make test`: runs CTest over a build folder and tells the outcome in a few
# lines: one per test program (or test script) with its counts, one per
# reason that tests were skipped for, and a note of what a test that passed
# left out (a writer that is not installed, say). A failed test is shown in
# full, with everything it printed. The whole of CTest's report stays in
# BUILD_DIR/test.log, and every test's own output in
# BUILD_DIR/test-results.xml (JUnit). The exit status is CTest's.
#
# Usage: run_tests.sh CTEST BUILD_DIR JOBS [CTEST_ARGUMENT...]
set -uo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 CTEST BUILD_DIR JOBS [CTEST_ARGUMENT...]" >&2
    exit 2
fi
ctest_command=$1
shown_log=${2%/}/test.log
build_dir=$(cd "$2" && pwd) || exit 2
jobs=$3
shift 3
log=$build_dir/test.log
results=$build_dir/test-results.xml
programs=$build_dir/test-programs.txt

started=$SECONDS
rm -f "$results"
# A test's output is kept whole (CTest cuts a passed test's at 1 KiB by
# default, which would cut the note or the closing line shown below); a
# failed test's is cut at its head, so that its end, where the fault is,
# stays.
"$ctest_command" --test-dir "$build_dir" --output-on-failure --parallel "$jobs" \
    --test-output-size-passed 1048576 --test-output-size-failed 1048576 --test-output-truncation head \
    --output-junit "$results" "$@" > "$log" 2>&1
status=$?
elapsed=$((SECONDS - started))
# Which program each test runs: its test command, less the shell or the
# emulator that starts it. Listed, not run.
"$ctest_command" --test-dir "$build_dir" --show-only -V "$@" > "$programs" 2>&1

if [ ! -s "$results" ]; then
    cat "$log"
    echo "CTest wrote no results (status $status); its report: $shown_log"
    exit $((status == 0 ? 1 : status))
fi

awk -v log_file="$shown_log" -v results="$results" -v status="$status" -v elapsed="$elapsed" '
    function unescape(text) {
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
        gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
        return text
    }
    function attribute(line, key,    start, rest) {
        start = index(line, " " key "=\"")
        if (start == 0) return ""
        rest = substr(line, start + length(key) + 3)
        return substr(rest, 1, index(rest, "\"") - 1)
    }
    # The program a test command runs: its first word that is not a shell or
    # an emulator, without folder or extension.
    function program_of(command,    words, count, i, word) {
        count = split(command, words, " ")
        for (i = 1; i <= count; i++) {
            word = words[i]
            gsub(/"/, "", word)
            sub(/.*[\/\\]/, "", word)
            if (word ~ /^(bash|sh|wine|wine64|env)$/ || word == "") continue
            sub(/\.(exe|sh)$/, "", word)
            return word
        }
        return "?"
    }
    # Why a test was skipped: what GoogleTest printed after "Skipped", or
    # else the last line a script printed.
    function skip_reason(output,    lines, count, i, last) {
        count = split(output, lines, "\n")
        for (i = 1; i < count; i++)
            if (lines[i] ~ /: Skipped$/ && lines[i + 1] != "") return lines[i + 1]
        for (i = count; i >= 1; i--)
            if (lines[i] != "") return lines[i]
        return "no reason given"
    }
    function finish_case() {
        if (name == "") return
        suite = name in program ? program[name] : name
        if (!(suite in seen)) { seen[suite] = 1; suites[++suite_count] = suite }
        if (state == "run") {
            passed[suite]++
            count = split(output, lines, "\n")
            for (i = 1; i <= count; i++) {
                if (lines[i] ~ /^note: / && !((suite SUBSEP lines[i]) in noted)) {
                    noted[suite SUBSEP lines[i]] = 1
                    notes[++note_count] = suite ": " substr(lines[i], 7)
                }
                if (lines[i] != "") last_line[suite] = lines[i]
                if (lines[i] ~ /^\[==========\]/) googletest[suite] = 1
            }
        } else if (state == "disabled" || (state == "notrun" && message ~ /^SKIP_/)) {
            skipped[suite]++
            reason = state == "disabled" ? "disabled" : skip_reason(output)
            key = suite SUBSEP reason
            if (!(key in reason_count)) reasons[++reason_total] = key
            reason_count[key]++
            # The words of a test parameter after the name are left out.
            example[key] = name
            sub(/  # GetParam\(\) = .*/, "", example[key])
        } else {
            failed[suite]++
            failures[++failure_count] = name
            failure_output[failure_count] = output
        }
        name = ""
    }
    FILENAME != results {
        if (match($0, /^[0-9]+: Test command: /)) {
            command[$1 + 0] = substr($0, RLENGTH + 1)
        } else if (match($0, /^ *Test +#[0-9]+: /)) {
            number = $0
            sub(/^ *Test +#/, "", number)
            key = substr($0, RLENGTH + 1)
            # A carriage return in a name does not reach the JUnit file.
            gsub(/\r/, "", key)
            # A test whose program cannot be found counts on its own.
            program[key] = command[number + 0] == "" ? key : program_of(command[number + 0])
        }
        next
    }
    /^\t<testcase / {
        finish_case()
        name = unescape(attribute($0, "name"))
        gsub(/\r/, "", name)
        state = attribute($0, "status")
        message = ""; output = ""; in_output = 0
        next
    }
    /^\t\t<(skipped|failure) / { message = attribute($0, "message"); next }
    /<system-out>/ {
        in_output = 1
        sub(/.*<system-out>/, "")
    }
    in_output {
        line = $0
        if (sub(/<\/system-out>.*/, "", line)) in_output = 0
        output = output unescape(line) (in_output ? "\n" : "")
        next
    }
    /^\t<\/testcase>/ { finish_case() }
    END {
        finish_case()
        # In order of name, whatever order the tests ran in.
        for (s = 2; s <= suite_count; s++)
            for (t = s; t > 1 && suites[t - 1] > suites[t]; t--) {
                swap = suites[t]; suites[t] = suites[t - 1]; suites[t - 1] = swap
            }
        width = 0
        for (s = 1; s <= suite_count; s++)
            if (length(suites[s]) > width) width = length(suites[s])
        for (s = 1; s <= suite_count; s++) {
            suite = suites[s]
            total = passed[suite] + failed[suite] + skipped[suite]
            counts = ""
            if (passed[suite]) counts = passed[suite] " passed"
            if (failed[suite]) counts = counts (counts == "" ? "" : ", ") failed[suite] " FAILED"
            if (skipped[suite]) counts = counts (counts == "" ? "" : ", ") skipped[suite] " skipped"
            # A script is one test: what it said last tells more than a count.
            if (total == 1 && passed[suite] == 1 && suite in last_line && !(suite in googletest))
                counts = "passed: " last_line[suite]
            printf "%-" width "s  %s\n", suite, counts
            all_passed += passed[suite]; all_failed += failed[suite]; all_skipped += skipped[suite]
        }
        for (r = 1; r <= reason_total; r++) {
            split(reasons[r], parts, SUBSEP)
            if (reason_count[reasons[r]] == 1)
                printf "skipped: %s (%s): %s\n", example[reasons[r]], parts[1], parts[2]
            else
                printf "skipped: %d tests of %s: %s\n", reason_count[reasons[r]], parts[1], parts[2]
        }
        for (n = 1; n <= note_count; n++)
            print "note: " notes[n]
        for (f = 1; f <= failure_count; f++) {
            print ""
            print "FAILED: " failures[f]
            printf "%s", failure_output[f]
            if (failure_output[f] !~ /\n$/) print ""
        }
        print ""
        if (status == 0)
            printf "All %d tests passed", all_passed
        else
            printf "%d of %d tests FAILED", all_failed, all_passed + all_failed
        if (all_skipped) printf ", %d skipped", all_skipped
        printf " in %d s; the whole report: %s\n", elapsed, log_file
    }
' "$programs" "$results"
if [ "$status" -ne 0 ]; then
    # What CTest itself said beyond the tests (a test it could not start,
    # say) is in its closing lines.
    sed -n '/^The following tests FAILED:/,$p' "$log"
fi
exit "$status"
