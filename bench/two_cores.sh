#!/usr/bin/env bash
# The benchmarks as a machine of two cores runs them: Mesa's software renderer with two drawing
# threads (it starts one per core it sees otherwise) and the whole process held to two CPUs, so that
# the game thread and the drawing threads share them as they would there.
#
# usage: bench/two_cores.sh [BENCHMARK ARGS]   (default: --benchmark_filter='BM_RenderFrame/(Medium|Low)')
#   VQ_CORES=4,5   the two CPUs to use (default 0,1; on a shared machine pick two idle ones)
#   BUILD_DIR=...  where the benchmark binary was built (default: build)
# The goals for such a machine: BM_RenderFrame/Medium (the default quality there) within 33 ms and
# BM_RenderFrame/Low within 16.7 ms ("median_ms").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${BUILD_DIR:-$here/build}/bench/velqora_bench"
cores="${VQ_CORES:-0,1}"
if [ ! -x "$bench" ]; then
  echo "two_cores.sh: no benchmark binary at $bench (build first: ./velqora bench --help)" >&2
  exit 1
fi
if [ "$(echo "$cores" | tr ',' '\n' | grep -c .)" -ne 2 ]; then
  echo "two_cores.sh: VQ_CORES names two CPUs, as 0,1 (got '$cores')" >&2
  exit 1
fi
[ $# -eq 0 ] && set -- --benchmark_filter='BM_RenderFrame/(Medium|Low)'
LP_NUM_THREADS=2 exec taskset -c "$cores" "$bench" "$@"
