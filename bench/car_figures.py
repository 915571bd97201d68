#!/usr/bin/env python3
"""Traffic figures from runner traces made with `--trace-cars PERIOD`.

usage: car_figures.py TRACE.jsonl...   (one trace per run; prints one line per run and a total)

  overlaps    distinct pairs of live cars (on their lane, detached or driving a route, in
              calculation modes 0-2) whose boxes, seen from above, intersect by more than 0.1 m
  flung       player_flung events: the player's car above 60 m/s within 2 s of a traffic contact
  rejoin      trips off the lane that ended by driving back ("arrived" by "driving"), of all trips
              of cars that were not destroyed (a fallback arrival, a far reset, a tow or a trip
              still open at the end count against it); median distance driven and largest
              hand-back correction of the arrivals by driving

Each worst figure names where to look: the first sample of each overlapping pair (time, cars),
the car and time of the largest correction, and the car, start and place of the longest
standstill.
  standstill  the longest time a live car on its lane stood still (below 0.1 m/s) with nothing
              ahead of it (no car or player within 12 m ahead and 3 m across)
"""
import json
import math
import statistics
import sys

OVERLAP = 0.1
AHEAD, ACROSS = 12.0, 3.0
LIVE = {"lane", "detached", "route"}


def corners(c):
    x, _, z = c["pos"]
    w, _, l = c["size"]
    a = math.radians(c["yaw"])
    f = (math.sin(a), math.cos(a))   # forward in x, z
    r = (f[1], -f[0])                # right
    return (x, z), f, r, w / 2, l / 2


def penetration(a, b):
    """Smallest overlap along the four box axes (<= 0: apart)."""
    (ca, fa, ra, wa, la), (cb, fb, rb, wb, lb) = corners(a), corners(b)
    d = (cb[0] - ca[0], cb[1] - ca[1])
    best = float("inf")
    for ax in (fa, ra, fb, rb):
        def extent(f, r, w, l):
            return abs(f[0] * ax[0] + f[1] * ax[1]) * l + abs(r[0] * ax[0] + r[1] * ax[1]) * w
        dist = abs(d[0] * ax[0] + d[1] * ax[1])
        best = min(best, extent(fa, ra, wa, la) + extent(fb, rb, wb, lb) - dist)
    return best


def visible(c):
    return c["state"] in LIVE and 0 <= c["mode"] <= 2 and c["pos"][1] > -1000.0 and c["size"][0] > 0


def ahead_clear(c, others, player):
    x, _, z = c["pos"]
    a = math.radians(c["yaw"])
    f = (math.sin(a), math.cos(a))
    half = c["size"][2] / 2
    for o in others + [player]:
        if o is c:
            continue
        dx, dz = o["pos"][0] - x, o["pos"][2] - z
        along = dx * f[0] + dz * f[1]
        across = abs(dx * f[1] - dz * f[0])
        if 0.0 < along <= half + AHEAD and across <= ACROSS:
            return False
    return True


def run(path):
    pairs, samples, first_seen = set(), 0, []
    flung = []
    still_since, longest = {}, (0.0, None)
    trips, arrived, destroyed, driven, corrections, resets, fallback = {}, 0, 0, [], [], 0, 0
    worst_correction = (None, None)
    last_t = 0.0
    for line in open(path):
        if '"ev":"cars"' not in line and '"ev":"aicar"' not in line and '"ev":"player_flung"' not in line:
            continue
        ev = json.loads(line)
        t = ev["t"]
        last_t = t
        kind = ev["ev"]
        if kind == "player_flung":
            flung.append(ev)
        elif kind == "aicar":
            car, what = ev["car"], ev["what"]
            if what == "detached":
                trips.setdefault(car, t)
            elif what == "arrived" and car in trips:
                del trips[car]
                if ev.get("by", "driving") != "driving":
                    fallback += 1
                    continue
                arrived += 1
                if "driven" in ev:
                    driven.append(ev["driven"])
                if "correction" in ev:
                    if not corrections or ev["correction"] > max(corrections):
                        worst_correction = (car, t)
                    corrections.append(ev["correction"])
            elif what == "reset" and car in trips:
                del trips[car]
                resets += 1
            elif what == "exploded" and car in trips:
                del trips[car]
                destroyed += 1
        else:
            cars = [c for c in ev["cars"] if visible(c)]
            cells = {}
            for c in cars:
                cells.setdefault((int(c["pos"][0] // 10), int(c["pos"][2] // 10)), []).append(c)
            for c in cars:
                cx, cz = int(c["pos"][0] // 10), int(c["pos"][2] // 10)
                for dx in (-1, 0, 1):
                    for dz in (-1, 0, 1):
                        for o in cells.get((cx + dx, cz + dz), []):
                            if o["car"] <= c["car"]:
                                continue
                            if penetration(c, o) > OVERLAP:
                                samples += 1
                                if (c["car"], o["car"]) not in pairs:
                                    first_seen.append((t, c["car"], o["car"]))
                                pairs.add((c["car"], o["car"]))
            player = {"pos": ev["player"]["pos"]}
            for c in ev["cars"]:
                key = c["car"]
                if c["state"] == "lane" and visible(c) and c["speed"] < 0.1 and ahead_clear(c, cars, player):
                    start = still_since.setdefault(key, t)
                    if t - start > longest[0]:
                        longest = (t - start, (key, start, c["pos"]))
                else:
                    still_since.pop(key, None)
    open_trips = len(trips)
    ended = arrived + fallback + resets + open_trips
    return {
        "overlap_pairs": len(pairs), "overlap_samples": samples, "overlap_where": first_seen[:5],
        "flung": len(flung), "flung_max": max((e["speed"] for e in flung), default=0.0),
        "trips": ended, "arrived": arrived, "fallback": fallback, "reset_far": resets, "open_at_end": open_trips, "destroyed": destroyed,
        "arrive_share": arrived / ended if ended else None,
        "median_driven": statistics.median(driven) if driven else None,
        "max_correction": max(corrections) if corrections else None, "max_correction_where": worst_correction,
        "longest_standstill": round(longest[0], 2), "standstill_where": longest[1],
        "seconds": last_t,
    }


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    total = []
    for p in sys.argv[1:]:
        r = run(p)
        total.append(r)
        print(p, json.dumps(r))
    if len(total) > 1:
        trips = sum(r["trips"] for r in total)
        arrived = sum(r["arrived"] for r in total)
        print("all", json.dumps({
            "overlap_pairs": sum(r["overlap_pairs"] for r in total),
            "flung": sum(r["flung"] for r in total),
            "arrive_share": arrived / trips if trips else None,
            "max_correction": max((r["max_correction"] or 0) for r in total),
            "longest_standstill": max(r["longest_standstill"] for r in total),
        }))
    return 0


if __name__ == "__main__":
    sys.exit(main())
