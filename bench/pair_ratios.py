#!/usr/bin/env python3
"""Ratios of paired benchmarks: for every benchmark NAME/reference with a
partner NAME/game, the reference's median processor time over the game's.
Where a NAME/baseline measures the work around both (copying a state in),
its median is taken off both first.

    kits_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
        --benchmark_out=kits.json --benchmark_out_format=json
    bench/pair_ratios.py kits.json
"""
import json
import statistics
import sys


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times, units = {}, {}
    for run in runs:
        if run.get("run_type") == "aggregate" or run.get("error_occurred"):
            continue
        times.setdefault(run["run_name"], []).append(run["cpu_time"])
        units[run["run_name"]] = run["time_unit"]
    return {name: statistics.median(t) for name, t in times.items()}, units


def main(paths):
    for path in paths:
        m, units = medians(path)
        for name in sorted(m):
            if not name.endswith("/reference"):
                continue
            pair = name[: -len("reference")]
            game = m.get(pair + "game")
            if game is None:
                continue
            base = m.get(pair + "baseline", 0.0)
            game, reference = game - base, m[name] - base
            unit = units[name]
            print(f"{pair[:-1]:48s} game {game:10.1f} {unit}  reference {reference:10.1f} {unit}  gain {reference / game:6.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])
