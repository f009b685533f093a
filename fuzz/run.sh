#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ and runs them all at the same
# time, each for the given number of seconds (default 60). Each target starts
# from its seeds in corpus/<target>/ and keeps what it finds in a working
# corpus in the build folder (corpus/ itself is not changed), so that a later
# run goes on from there. A crash or a failed check leaves its input as
# crash-<target>-* in the build folder, prints the end of the log and makes
# the script fail.
#
#   fuzz/run.sh [seconds]          FUZZ_BUILD=<folder> (default: build-fuzz)
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD:-$here/../build-fuzz}
targets=(fuzz_load fuzz_rewrite fuzz_scale fuzz_split fuzz_zss)

cmake -S "$here/.." -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHITSCALE_FUZZ=ON -DHITSCALE_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
out="$build/fuzz"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/work-$t"
  "$out/$t" -max_total_time="$seconds" -dict="$here/cns.dict" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/crash-$t-" \
    "$out/work-$t" "$here/corpus/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
  echo "$t: $result after ${runs:-?} executions in ${seconds}s; working corpus: $(ls "$out/work-$t" | wc -l) inputs"
  [ "$result" = ok ] || tail -n 40 "$out/$t.log"
done
exit $status
