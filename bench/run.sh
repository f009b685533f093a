#!/usr/bin/env bash
# Builds hitscale and its benchmark in Release, generates state files of 1, 10
# and 100 MiB in a temporary folder, a 100 MiB file of short, dense states and,
# where ../shared/corpus exists beside the project, a file of about 100 MiB
# made of its state files (.cns, .st, .cmd) repeated, and prints:
#  1. whole runs of `hitscale -q -y OPTIONS FILE FACTOR`, each on a fresh copy,
#     for every file and every option set, against copying the file and
#     flushing the copy to disk (median wall time, MiB/s, ratio, peak RSS
#     beside the floor the record layout needs, growth from the second
#     largest generated file to the largest, the goals);
#  2. a roster run over a generated game of many characters (hitscale_bench_game:
#     128 characters of ten files of 10 KB to 800 KB, and 4 times as many) against
#     copying and flushing every file it writes;
#  3. the stages of a run in process (read, load, load_tabs, lookup_rewrite,
#     walk_scale, walk_scale_gae, write, save, free).
#
#   bench/run.sh [repetitions]
#
# The whole runs are repeated 5 times unless told otherwise, the stages 3 times;
# medians are shown. The exit status says only whether the benchmark ran.
#
# Environment: BENCH_BUILD (build folder, default build-bench), BENCH_DIR (where
# the files go; default a new temporary folder, removed at the end; it should be
# on the same disk as the files you care about), BENCH_SIZES (MiB, default
# "1 10 100"), BENCH_DENSE (MiB of the dense file, default 100; 0: none),
# BENCH_CORPUS (folder of real files, default ../shared/corpus; the file made
# of them is as large as BENCH_DENSE), BENCH_JOBS (build jobs, default 2),
# BENCH_FACTOR (default 0.8), BENCH_OPTIONS (option sets for the whole runs,
# separated by ";", an empty one or "default" for none; BENCH_GAME (characters of
# the generated game, default 128; 0: no game); default
# "default;-g -a -e", and "-g -a -e -l" too once the built program's usage
# text lists -l).
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${1:-5}
build=${BENCH_BUILD:-build-bench}
sizes=${BENCH_SIZES:-1 10 100}
dense=${BENCH_DENSE:-100}
corpus=${BENCH_CORPUS:-../shared/corpus}
jobs=${BENCH_JOBS:-2}
factor=${BENCH_FACTOR:-0.8}
option_list=${BENCH_OPTIONS-default;-g -a -e}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHITSCALE_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target hitscale hitscale_bench_gen hitscale_bench_run hitscale_bench_game \
  hitscale_bench_stages >/dev/null

option_args=()
IFS=';' read -r -a option_sets <<<"$option_list"
[ ${#option_sets[@]} -gt 0 ] || option_sets=("")
for opts in "${option_sets[@]}"; do
  [ "$opts" = default ] && opts=""
  option_args+=("--options=$opts")
done
# The usage text lists each option on a line of its own, as "  -l ...".
usage_text=$("$build/tool/hitscale" --help 2>&1 || true)
if [ -z "${BENCH_OPTIONS+set}" ] && grep -q '^  -l ' <<<"$usage_text"; then
  option_args+=("--options=-g -a -e -l")
fi

if [ -n "${BENCH_DIR:-}" ]; then
  dir=$BENCH_DIR
  mkdir -p "$dir"
else
  dir=$(mktemp -d "${TMPDIR:-/tmp}/hitscale-bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
fi

files=()
stage_args=()
for mib in $sizes; do
  f="$dir/gen-${mib}mib.cns"
  "$build/bench/hitscale_bench_gen" "$f" $((mib * 1024 * 1024)) >/dev/null
  files+=("$f")
  stage_args+=("--file=$f")
done
if [ "$dense" -gt 0 ]; then
  f="$dir/dense-${dense}mib.cns"
  "$build/bench/hitscale_bench_gen" "$f" $((dense * 1024 * 1024)) dense >/dev/null
  files+=("$f")
  stage_args+=("--file=$f")
fi
if [ "$dense" -gt 0 ] && [ -d "$corpus" ]; then
  mapfile -t parts < <(find "$corpus" -type f \( -iname '*.cns' -o -iname '*.st' -o -iname '*.cmd' \) | LC_ALL=C sort)
  if [ ${#parts[@]} -gt 0 ]; then
    f="$dir/corpus-${dense}mib.cns"
    : >"$f"
    while [ "$(stat -c %s "$f")" -lt $((dense * 1024 * 1024)) ]; do
      for p in "${parts[@]}"; do
        cat "$p" >>"$f"
        printf '\r\n' >>"$f"  # a last line without a line end stays a line of its own
      done
    done
    files+=("$f")
    stage_args+=("--file=$f")
  fi
fi
# Written back now, so that no write-back of the new files runs during the timing.
sync

echo "== machine: $(nproc) cores, $(uname -sr), files in $dir ($(df -P "$dir" | awk 'NR==2 {print $1}'))"
echo
echo "== whole runs"
"$build/bench/hitscale_bench_run" --factor="$factor" "${option_args[@]}" "$build/tool/hitscale" "$dir" "$reps" "${files[@]}"
game=${BENCH_GAME:-128}
if [ "$game" -gt 0 ]; then
  echo
  echo "== a whole game"
  mkdir -p "$dir/game"
  "$build/bench/hitscale_bench_game" "$build/tool/hitscale" "$build/bench/hitscale_bench_gen" "$dir/game" \
    "$reps" "$game"
  rm -rf "$dir/game"
fi
echo
echo "== stages (Google Benchmark, in process)"
"$build/bench/hitscale_bench_stages" "${stage_args[@]}" --save-dir="$dir" \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_counters_tabular=true 2>&1 | grep -v '_mean\|_stddev\|_cv' || true
