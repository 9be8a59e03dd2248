#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds the fuzz preset and runs every fuzz target from its seeds in Fuzz/Corpus.
#   Fuzz/run.sh smoke       a few seconds per target, one after the other (the CI step)
#   Fuzz/run.sh SECONDS     all targets in parallel for that long, growing build/fuzz/corpus/<target>
# Findings are written to build/fuzz/artifacts/<target>/; the executions run and executions per second
# (libFuzzer's own counters) are printed per target.
# LOGKEL_FUZZ_BUILD names another build directory than build/fuzz; LOGKEL_JOBS caps the parallel build jobs.
# For a sustained measurement: LOGKEL_FUZZ_TARGETS (a space-separated list) runs only those targets,
# LOGKEL_FUZZ_CORES (as many core numbers) pins each to its own core with taskset, and LOGKEL_FUZZ_OUT
# names the directory for corpora, findings and logs (default: the build directory), so a run starts
# from the seeds alone.
set -euo pipefail
# A relative LOGKEL_FUZZ_BUILD is the caller's.
[ -z "${LOGKEL_FUZZ_BUILD:-}" ] || { mkdir -p "$LOGKEL_FUZZ_BUILD"; LOGKEL_FUZZ_BUILD=$(cd "$LOGKEL_FUZZ_BUILD" && pwd); }
cd "$(dirname "$0")/.."
mode=${1:-smoke}
targets=(${LOGKEL_FUZZ_TARGETS:-fuzz_cric_send fuzz_early_video fuzz_debug_lib fuzz_print fuzz_status_decoder fuzz_scenario})
cores=(${LOGKEL_FUZZ_CORES:-})
b=${LOGKEL_FUZZ_BUILD:-build/fuzz}
out=${LOGKEL_FUZZ_OUT:-$b}
cmake --preset fuzz -B "$b" >/dev/null
cmake --build "$b" --target fuzz-targets -j"${LOGKEL_JOBS:-$(nproc)}"

# Longest input per target (libFuzzer's default is 4096 bytes): the scenario reader's limits (a key's
# parts, a send's 65,535 bytes, 10,000 sends) only show in files far larger than that.
declare -A max_len=([fuzz_scenario]=262144)
# The platform targets' costly inputs (a 6-second wait of 3,000 polls, a character per assertion off the
# screen) are a hundred times the others: their seeds are mutated in inverse proportion to their time, so
# they stay in the corpus and are still mutated, but no longer take most of the run.
declare -A by_time=([fuzz_cric_send]=1 [fuzz_early_video]=1)

run() {  # target seconds [core]
  local t=$1 work=$out/corpus/$1 art=$out/artifacts/$1/
  mkdir -p "$work" "$art"
  ${3:+taskset -c "$3"} "$b/Fuzz/$t" "$work" Fuzz/Corpus/"$t" -max_total_time="$2" -rss_limit_mb=4096 \
    -print_final_stats=1 ${max_len[$t]:+-max_len=${max_len[$t]}} ${by_time[$t]:+-entropic_scale_per_exec_time=1} \
    -artifact_prefix="$art" >"$out/$t.log" 2>&1
}

stat() { grep -m1 -o "stat::$2: *[0-9]*" "$out/$1.log" | grep -o '[0-9]*$'; }
report() { echo "fuzz: $1 $2, $(stat "$1" number_of_executed_units) executions, $(stat "$1" average_exec_per_sec) exec/s"; }

failed=0
if [ "$mode" = smoke ]; then
  for t in "${targets[@]}"; do
    if run "$t" 4 "${cores[0]:-}"; then status=ok; else status=FAILED; failed=1; fi
    report "$t" "$status"
  done
else
  pids=()
  for i in "${!targets[@]}"; do run "${targets[$i]}" "$mode" "${cores[$i]:-}" & pids+=($!); done
  for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
    report "$t" "$status"
  done
fi
[ $failed -eq 0 ] || { echo "fuzz: findings in $out/artifacts (logs in $out/*.log)" >&2; exit 1; }
