#!/usr/bin/env python3
"""Ratios of paired benchmarks: for every benchmark NAME/reference with a
partner NAME/game, the reference's median time over the game's.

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
    times = {}
    for run in runs:
        if run.get("run_type") == "aggregate" or run.get("error_occurred"):
            continue
        times.setdefault(run["run_name"], []).append(run["real_time"])
    return {name: statistics.median(t) for name, t in times.items()}


def main(paths):
    for path in paths:
        m = medians(path)
        for name in m:
            if not name.endswith("/reference"):
                continue
            pair = name[: -len("reference")]
            game = m.get(pair + "game")
            if game:
                print(f"{pair[:-1]:50s} game {game:12.1f}  reference {m[name]:12.1f}  gain {m[name] / game:7.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])
