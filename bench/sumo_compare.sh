#!/usr/bin/env bash
# Traffic throughput of Velqora beside SUMO, an open traffic simulator, on the same grid: 10 x 10
# nodes 200 m apart, two lanes each way, a traffic light at every node.
#
#   bench/sumo_compare.sh [--install] [--counts "300 1000 5000 10000"] [--seconds S] [--wall W]
#                         [--reps R] [--core N] [--farstep MS] [--far A] [--bench FILE]
#
#   --install   installs Debian's sumo and sumo-tools first (apt-get; needs root). Without it the
#               script only uses a SUMO that is already there and says how to get one otherwise.
#   --counts    the car counts to compare (default 300 1000 5000 10000)
#   --seconds   the least simulated seconds of a SUMO run after a warm-up of 100 s (default 300)
#   --wall      the least wall seconds of a SUMO run (default 5): a run that would be shorter gets
#               more simulated seconds, as many as make it last that long; a run of a fraction of a
#               second measures SUMO's start and the machine's noise more than its steps
#   --reps      runs of each side per count (default 3); the figures are their medians (Velqora:
#               the median of every run's median of five repetitions of BM_TrafficGrid)
#   --core      the CPU core both sides are pinned to (default 0)
#   --farstep   Velqora's FarCarStepInterval in ms: far cars (out of sight) stepped once per MS
#               (default 100); 0 steps every car every frame, as the game's 150 cars are
#   --far       Velqora's TrafficActionWhenFar: 1 hides far cars where they are (default, the cheaper
#               choice for hundreds of cars), 0 parks them underground (the game's, for 150)
#   --bench     the benchmark binary to run (default: build/bench/velqora_bench, built first); for
#               the figures of an older build
#
# Each side does per update: Velqora moves every car along its lane curve per 1/60 s frame
# (blockage window, lane ends and joints, signals, calculation modes; near cars also get road rays
# and placing; far cars, with --farstep, one such step per that span), BM_TrafficGrid in
# bench/TrafficGridBench.cpp, where a far car's update counts once per frame all the same (for
# them the vehicle-seconds are the fair figure). SUMO steps every vehicle once per 1 s (car
# following, lane changing, junction right of way, the signal programs). So the script prints
# vehicle updates per second (cars x steps per wall second) and simulated vehicle-seconds per wall
# second for both, and their ratios (Velqora / SUMO), both by wall time (a frame's median real
# time; SUMO's Duration). SUMO keeps its vehicle count by inserting random trips at a steady rate,
# each on a route found before the run (Velqora's cars take no routes: a car picks its next lane
# at each lane end), so SUMO's figure is its stepping without its router: a count holds when
# SUMO's mean number of running vehicles is within 10 % of it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
COUNTS="300 1000 5000 10000"
SECONDS_RUN=300
MIN_WALL=5
REPS=3
CORE=0
FARSTEP=100
FAR=1
INSTALL=0
BENCH=""
while [ $# -gt 0 ]; do
  case "$1" in
    --install) INSTALL=1; shift ;;
    --counts) COUNTS="$2"; shift 2 ;;
    --seconds) SECONDS_RUN="$2"; shift 2 ;;
    --wall) MIN_WALL="$2"; shift 2 ;;
    --reps) REPS="$2"; shift 2 ;;
    --core) CORE="$2"; shift 2 ;;
    --farstep) FARSTEP="$2"; shift 2 ;;
    --far) FAR="$2"; shift 2 ;;
    --bench) BENCH="$2"; shift 2 ;;
    -h|--help) sed -n '2,36p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "sumo_compare: unknown argument \"$1\" (try --help)" >&2; exit 2 ;;
  esac
done
case "$REPS" in ''|*[!0-9]*|0) echo "sumo_compare: --reps must be a whole number of 1 or more, not \"$REPS\"" >&2; exit 2 ;; esac

if [ "$INSTALL" = 1 ] && ! command -v sumo >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q --no-install-recommends sumo sumo-tools >&2
fi
for tool in sumo netgenerate; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "sumo_compare: $tool is not installed; run again with --install (Debian's sumo and sumo-tools)" >&2
    exit 1
  fi
done
export SUMO_HOME="${SUMO_HOME:-/usr/share/sumo}"
TRIPS="$SUMO_HOME/tools/randomTrips.py"
[ -f "$TRIPS" ] || { echo "sumo_compare: $TRIPS is missing; install sumo-tools (--install)" >&2; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/velqora-sumo-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
netgenerate --grid --grid.number=10 --grid.length=200 -L 2 --default-junction-type traffic_light \
  -o "$WORK/grid.net.xml" >/dev/null

WARMUP=100
# Routes for N wanted vehicles, a guessed trip time and an end time: $WORK/TAG.rou.xml.
make_routes() {
  local n="$1" trip="$2" end="$3" tag="$4"
  local period
  period=$(python3 -c "print(max(${trip} / ${n}, 0.001))")
  python3 "$TRIPS" -n "$WORK/grid.net.xml" -o "$WORK/$tag.trips.xml" -r "$WORK/$tag.rou.xml" -b 0 -e "$end" -p "$period" \
    --seed 7 --validate >/dev/null 2>&1
}
# One SUMO run over the routes of TAG until END; prints mean running (after the warm-up), wall
# seconds and vehicle updates.
run_sumo() {
  local tag="$1" end="$2" run="$3"
  # SUMO's own performance report times the simulation without the loading: its Duration, and
  # UPS, vehicle updates per second.
  taskset -c "$CORE" sumo -n "$WORK/grid.net.xml" -r "$WORK/$tag.rou.xml" --begin 0 --end "$end" \
    --step-length 1 --no-step-log --no-warnings --summary-output "$WORK/$run.summary.xml" \
    --time-to-teleport 300 --duration-log.statistics true > "$WORK/$run.log" 2>&1
  python3 - "$WORK/$run.summary.xml" "$WARMUP" "$WORK/$run.log" <<'PY'
import re, sys, xml.etree.ElementTree as ET
path, warm, log = sys.argv[1], float(sys.argv[2]), open(sys.argv[3]).read()
steps = [s for s in ET.parse(path).getroot() if float(s.get("time")) >= warm]
running = [float(s.get("running")) for s in steps]
wall = float(re.search(r"Duration: ([0-9.]+)s", log).group(1))
ups = float(re.search(r"UPS: ([0-9.]+)", log).group(1))
print(sum(running) / max(len(running), 1), wall, ups * wall)
PY
}

if [ -z "$BENCH" ]; then
  "$ROOT/velqora" build >&2
  BENCH="$ROOT/build/bench/velqora_bench"
fi
[ -x "$BENCH" ] || { echo "sumo_compare: no benchmark binary at $BENCH" >&2; exit 1; }
echo "velqora: $BENCH pinned to core $CORE, far cars $([ "$FAR" = 1 ] && echo hidden || echo parked), stepped every ${FARSTEP} ms (0: every frame), $REPS runs" >&2
FILTER="BM_TrafficGrid/cars:($(echo $COUNTS | tr ' ' '|'))/far:${FAR}/farstep_ms:${FARSTEP}/"

declare -A END_OF
for n in $COUNTS; do
  # Calibrate the insertion rate: the running count grows with it, so scale the rate by wanted /
  # seen (a trip time of seen / wanted times the last). The second pass, of the least length and
  # near the count, also tells how long a run must be to last MIN_WALL seconds; the queues of a
  # dense grid grow for a long time, so the two passes after it are runs of that length.
  trip=120
  end=$((WARMUP + SECONDS_RUN))
  for pass in 1 2 3 4; do
    make_routes "$n" "$trip" "$end" "pass$pass-$n"
    read -r seen wall _ < <(run_sumo "pass$pass-$n" "$end" "pass$pass-$n")
    trip=$(python3 -c "print(${trip} * max(${seen}, 1.0) / ${n})")
    if [ "$pass" = 2 ]; then
      longer=$(python3 -c "import math; print(max(${end}, math.ceil(${end} * ${MIN_WALL} / max(${wall}, 1e-3))))")
      # Long enough already (the big counts): the two passes have calibrated it.
      [ "$longer" = "$end" ] && break
      end=$longer
    fi
  done
  make_routes "$n" "$trip" "$end" "run$n"
  END_OF[$n]=$end
  : > "$WORK/sumo.$n.txt"
done

# The runs of the two sides take turns, so that a busy spell of the machine falls on both.
for rep in $(seq "$REPS"); do
  taskset -c "$CORE" "$BENCH" --benchmark_filter="$FILTER" --benchmark_format=json > "$WORK/velqora.$rep.json" 2>/dev/null
  for n in $COUNTS; do run_sumo "run$n" "${END_OF[$n]}" "run$n.$rep" >> "$WORK/sumo.$n.txt"; done
done

printf '%-6s | %-22s | %-18s | %-31s | %-31s\n' "" "SUMO running (holds?)" "SUMO run" "vehicle updates / s" "vehicle-seconds / s"
printf '%-6s | %-22s | %7s %10s | %9s %9s %9s | %9s %9s %9s\n' cars "" "sim s" "wall s" SUMO Velqora ratio SUMO Velqora ratio
for n in $COUNTS; do
  python3 - "$n" "${END_OF[$n]}" "$WORK/sumo.$n.txt" "far:$FAR/farstep_ms:$FARSTEP" "$WORK"/velqora.*.json <<'PY'
import json, statistics, sys
n, end, runs, variant, benches = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5:]
sumo = [tuple(map(float, line.split())) for line in open(runs) if line.strip()]
running = statistics.median(r for r, _, _ in sumo)
wall = statistics.median(w for _, w, _ in sumo)
su = statistics.median(total / w for _, w, total in sumo)  # one update per running vehicle per 1 s step
name = f"BM_TrafficGrid/cars:{n}/{variant}/"
vel = [next(b for b in json.load(open(path))["benchmarks"]
            if b["name"].startswith(name) and b.get("aggregate_name", "median") == "median") for path in benches]
# Wall time on both sides (SUMO's Duration is one): on a busy machine a process's CPU time leaves
# out the spells it waited for its core, its wall time does not.
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
frame = [v["real_time"] * scale[v.get("time_unit", "ns")] for v in vel]  # one frame, wall seconds
vu = statistics.median(n / f for f in frame)
vs = statistics.median(n / 60.0 / f for f in frame)
holds = abs(running - n) <= 0.1 * n
print(f"{n:<6} | {running:9.0f} ({'yes' if holds else 'no '})       | {end:7d} {wall:10.1f} | "
      f"{su:9.3g} {vu:9.3g} {vu / su:8.1f}x | {su:9.3g} {vs:9.3g} {vs / su:8.1f}x")
PY
done
