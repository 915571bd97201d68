#!/usr/bin/env bash
# Traffic throughput of Velqora beside SUMO, an open traffic simulator, on the same grid: 10 x 10
# nodes 200 m apart, two lanes each way, a traffic light at every node.
#
#   bench/sumo_compare.sh [--install] [--counts "300 1000 5000 10000"] [--seconds S] [--core N]
#                         [--farstep MS] [--far A]
#
#   --install   installs Debian's sumo and sumo-tools first (apt-get; needs root). Without it the
#               script only uses a SUMO that is already there and says how to get one otherwise.
#   --counts    the car counts to compare (default 300 1000 5000 10000)
#   --seconds   simulated seconds of each SUMO run after a warm-up of 100 s (default 300)
#   --core      the CPU core both sides are pinned to (default 0)
#   --farstep   Velqora's FarCarStepInterval in ms: far cars (out of sight) stepped once per MS
#               (default 100); 0 steps every car every frame, as the game's 150 cars are
#   --far       Velqora's TrafficActionWhenFar: 1 hides far cars where they are (default, the cheaper
#               choice for hundreds of cars), 0 parks them underground (the game's, for 150)
#
# Each side does per update: Velqora moves every car along its lane curve per 1/60 s frame
# (blockage window, lane ends and joints, signals, calculation modes; near cars also get road rays
# and placing; far cars, with --farstep, one such step per that span), BM_TrafficGrid in
# bench/TrafficGridBench.cpp, where a far car's update counts once per frame all the same (for
# them the vehicle-seconds are the fair figure). SUMO steps every vehicle once per 1 s (car
# following, lane changing, junction right of way, the signal programs). So the script prints
# vehicle updates per second (cars x steps per wall second) and simulated vehicle-seconds per wall
# second for both, and their ratios (Velqora / SUMO). SUMO keeps its vehicle count by inserting
# random trips at a steady rate: a count holds when SUMO's mean number of running vehicles is
# within 10 % of it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
COUNTS="300 1000 5000 10000"
SECONDS_RUN=300
CORE=0
FARSTEP=100
FAR=1
INSTALL=0
while [ $# -gt 0 ]; do
  case "$1" in
    --install) INSTALL=1; shift ;;
    --counts) COUNTS="$2"; shift 2 ;;
    --seconds) SECONDS_RUN="$2"; shift 2 ;;
    --core) CORE="$2"; shift 2 ;;
    --farstep) FARSTEP="$2"; shift 2 ;;
    --far) FAR="$2"; shift 2 ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "sumo_compare: unknown argument \"$1\" (try --help)" >&2; exit 2 ;;
  esac
done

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
END=$((WARMUP + SECONDS_RUN))
# One SUMO run: N wanted vehicles, a guessed trip time; prints mean running, mean trip time, wall s.
run_sumo() {
  local n="$1" trip="$2" tag="$3"
  local period
  period=$(python3 -c "print(max(${trip} / ${n}, 0.001))")
  python3 "$TRIPS" -n "$WORK/grid.net.xml" -o "$WORK/$tag.trips.xml" -r "$WORK/$tag.rou.xml" -b 0 -e "$END" -p "$period" \
    --seed 7 --validate >/dev/null 2>&1
  # SUMO's own performance report times the simulation without the loading: its Duration, and
  # UPS, vehicle updates per second.
  taskset -c "$CORE" sumo -n "$WORK/grid.net.xml" -r "$WORK/$tag.trips.xml" --begin 0 --end "$END" \
    --step-length 1 --no-step-log --no-warnings --summary-output "$WORK/$tag.summary.xml" \
    --time-to-teleport 300 --duration-log.statistics true > "$WORK/$tag.log" 2>&1
  python3 - "$WORK/$tag.summary.xml" "$WARMUP" "$WORK/$tag.log" <<'PY'
import re, sys, xml.etree.ElementTree as ET
path, warm, log = sys.argv[1], float(sys.argv[2]), open(sys.argv[3]).read()
steps = [s for s in ET.parse(path).getroot() if float(s.get("time")) >= warm]
running = [float(s.get("running")) for s in steps]
wall = float(re.search(r"Duration: ([0-9.]+)s", log).group(1))
ups = float(re.search(r"UPS: ([0-9.]+)", log).group(1))
print(sum(running) / max(len(running), 1), 0.0, wall, ups * wall)
PY
}

echo "velqora: BM_TrafficGrid pinned to core $CORE, far cars $([ "$FAR" = 1 ] && echo hidden || echo parked), stepped every ${FARSTEP} ms (0: every frame)" >&2
"$ROOT/velqora" build >&2
FILTER="BM_TrafficGrid/cars:($(echo $COUNTS | tr ' ' '|'))/far:${FAR}/farstep_ms:${FARSTEP}/"
taskset -c "$CORE" "$ROOT/build/bench/velqora_bench" --benchmark_filter="$FILTER" --benchmark_format=json \
  > "$WORK/velqora.json" 2>/dev/null

printf '%-6s | %-22s | %-31s | %-31s\n' "" "SUMO running (holds?)" "vehicle updates / s" "vehicle-seconds / s"
printf '%-6s | %-22s | %9s %9s %9s | %9s %9s %9s\n' cars "" SUMO Velqora ratio SUMO Velqora ratio
for n in $COUNTS; do
  # Calibrate the insertion rate: the running count grows with it, so scale the rate by wanted /
  # seen twice (a trip time of seen / wanted times the last), then run for the figures.
  trip=120
  for pass in 1 2; do
    read -r seen _ _ _ < <(run_sumo "$n" "$trip" "pass$pass-$n")
    trip=$(python3 -c "print(${trip} * max(${seen}, 1.0) / ${n})")
  done
  read -r running _ wall total < <(run_sumo "$n" "$trip" "run$n")
  python3 - "$WORK/velqora.json" "$n" "$running" "$wall" "$total" "far:$FAR/farstep_ms:$FARSTEP" <<'PY'
import json, sys
bench, n, running, wall, total = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
name = f"BM_TrafficGrid/cars:{n}/{sys.argv[6]}/"
v = next(b for b in json.load(open(bench))["benchmarks"]
         if b["name"].startswith(name) and b.get("aggregate_name", "median") == "median")
vu, vs = v["vehicle_updates_per_s"], v["vehicle_seconds_per_s"]
su = total / wall  # one update per running vehicle per 1 s step
holds = abs(running - n) <= 0.1 * n
print(f"{n:<6} | {running:9.0f} ({'yes' if holds else 'no '})       | {su:9.3g} {vu:9.3g} {vu / su:8.1f}x | "
      f"{su:9.3g} {vs:9.3g} {vs / su:8.1f}x")
PY
done
