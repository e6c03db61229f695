#!/usr/bin/env python3
"""Prints the table of scripts/bench from what the benchmarks wrote.

    report.py --micro micro.json --startup-pinned two-cores.json --startup all-cores.json \
              --roundtrip roundtrip.json --cores 0,1 --client virel.stripped \
              [--windows-client virel.exe.stripped | --windows-missing REASON]

micro.json is Google Benchmark's JSON output (median aggregates); the start-up files are the start-up
harness's, run on two cores (taskset -c CORES, with the memory figures) and on all; roundtrip.json is
the round-trip page's result; the clients are the stripped copies of the release executables (the
Windows one cross-built, when it could be). Time ratios are of the medians; memory differences are
the median of the paired differences, each round's run of ours against the same round's run of the
other program. Both come with a 95 % bootstrap interval: the harness's rounds are resampled with
replacement (a round holds one run of each program, side by side), and the interval is that of the
statistic over the resamples. The table is Markdown, so that the README's Performance section holds
it as printed.
"""
import argparse
import datetime
import json
import os
import platform
import random
import statistics
import subprocess

RESAMPLES = 2000
PROGRAMS = ("ours", "baseline", "fair")


def micro_medians(path):
    with open(path) as f:
        data = json.load(f)
    medians = {}
    for run in data["benchmarks"]:
        if run.get("aggregate_name", "median") != "median":
            continue
        name = run.get("run_name", run["name"])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6}[run["time_unit"]]
        medians[name] = {"ns": run["real_time"] * scale, "allocs": run.get("allocs"), "first_us": run.get("first_us")}
    return medians


def command_output(*argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def machine():
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory_kib = int(f.readline().split()[1])
    debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
    return (f"{cpu}, {os.cpu_count()} cores, {memory_kib / 1024 / 1024:.0f} GiB, Linux {platform.release()}, "
            f"Debian {debian}, WebKitGTK {command_output('pkg-config', '--modversion', 'webkit2gtk-4.1')}")


class Runs:
    """One start-up harness file: the rounds in which every program showed its page."""

    def __init__(self, path):
        with open(path) as f:
            self.data = json.load(f)
        self.rounds = [r for r in self.data["rounds"] if all(r.get(p) for p in PROGRAMS)]
        self.failed = {p: sum(1 for r in self.data["rounds"] if not r.get(p)) for p in PROGRAMS}

    def values(self, program, key, rounds=None):
        return [r[program][key] for r in (rounds or self.rounds) if r[program].get(key) is not None]

    def median(self, program, key):
        return statistics.median(self.values(program, key))

    def interval(self, statistic):
        """The 95 % bootstrap interval of statistic(rounds) over resampled rounds."""
        rng = random.Random(20261221)
        estimates = sorted(statistic(rng.choices(self.rounds, k=len(self.rounds))) for _ in range(RESAMPLES))
        return estimates[int(0.025 * RESAMPLES)], estimates[int(0.975 * RESAMPLES) - 1]

    def ratio(self, key, a="ours", b="fair"):
        def statistic(rounds):
            return statistics.median(self.values(a, key, rounds)) / statistics.median(self.values(b, key, rounds))
        return statistic(self.rounds), self.interval(statistic)

    def paired_difference(self, key, a="ours", b="fair"):
        """The median over the rounds of a's run less b's run of the same round."""
        def statistic(rounds):
            return statistics.median(r[a][key] - r[b][key] for r in rounds
                                     if r[a].get(key) is not None and r[b].get(key) is not None)
        return statistic(self.rounds), self.interval(statistic)

    def has(self, key):
        return all(r[p].get(key) is not None for r in self.rounds for p in PROGRAMS)

    def load(self):
        return f"{self.data['load_before'][0]:.1f} and {self.data['load_after'][0]:.1f}"


def ns(value):
    return f"{value:,.0f} ns"


def duration(value):
    return ns(value) if value < 100_000 else f"{value / 1000:,.0f} us"


def times(value, interval=None):
    text = f"{value:.3f}x"
    return text + (f" [{interval[0]:.3f}, {interval[1]:.3f}]" if interval else "")


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def mib_change(value, interval=None):
    text = f"{value / 1024:+.1f} MiB"
    return text + (f" [{interval[0] / 1024:+.1f}, {interval[1] / 1024:+.1f}]" if interval else "")


def startup_rows(runs, cores):
    rows = []
    paint = [runs.median(p, "first_paint_ms") for p in PROGRAMS]
    ratio, interval = runs.ratio("first_paint_ms")
    target = "<= 1.02x vs fair" if cores == "2 cores" else ""
    rows.append([f"start-up to first paint, {cores} (median of {len(runs.rounds)})", *[f"{v:.0f} ms" for v in paint],
                 times(ratio, interval), times(runs.ratio("first_paint_ms", b="baseline")[0]), target])
    if cores == "2 cores":
        for key, figure in [("ui_cpu_ms", "CPU time to first paint, UI process"),
                            ("tree_cpu_ms", "CPU time to first paint, whole tree")]:
            cpu = [runs.median(p, key) for p in PROGRAMS]
            ratio, interval = runs.ratio(key)
            rows.append([f"{figure}, {cores}", *[f"{v:.0f} ms" for v in cpu], times(ratio, interval),
                         times(runs.ratio(key, b="baseline")[0]), ""])
    requested = [runs.median(p, "load_started_ms") for p in PROGRAMS]
    ratio, interval = runs.ratio("load_started_ms")
    rows.append([f"start-up to window shown and page requested, {cores}", *[f"{v:.0f} ms" for v in requested],
                 times(ratio, interval), times(runs.ratio("load_started_ms", b="baseline")[0]), ""])
    load = [runs.median(p, "load_finished_ms") for p in PROGRAMS]
    ratio, interval = runs.ratio("load_finished_ms")
    rows.append([f"start-up to load finished, {cores} (reported by the process)", *[f"{v:.0f} ms" for v in load],
                 times(ratio, interval), times(runs.ratio("load_finished_ms", b="baseline")[0]), ""])
    return rows


def memory_rows(runs):
    rows = []
    target = "<= +2 MiB vs fair"
    union = "whole tree, resident physical pages, each once (UI + web + network)"
    if runs.has("tree_union_kib"):
        figures = [("tree_union_kib", union, target), ("tree_resident_kib", "whole tree, sum of each process's resident pages", "")]
    else:
        # Without root the page frame numbers are hidden: pages cannot be told apart across processes.
        rows.append([union, *["needs root"] * 3, "", "", target])
        figures = [("tree_resident_kib", "whole tree, sum of each process's present pages (not root)", "")]
    figures += [("tree_pss_kib", "whole tree, Pss", ""), ("ui_settled_kib", "UI process alone, VmRSS", "")]
    for key, figure, goal in figures:
        values = [runs.median(p, key) for p in PROGRAMS]
        change, interval = runs.paired_difference(key)
        rows.append([figure, *[mib(v) for v in values], mib_change(change, interval),
                     mib_change(runs.paired_difference(key, b="baseline")[0]), goal])
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--micro", required=True)
    parser.add_argument("--startup-pinned", required=True)
    parser.add_argument("--startup", required=True)
    parser.add_argument("--roundtrip", required=True)
    parser.add_argument("--cores", required=True, help="the two cores of the two-core passes, as 0,1")
    parser.add_argument("--client", required=True)
    windows = parser.add_mutually_exclusive_group(required=True)
    windows.add_argument("--windows-client")
    windows.add_argument("--windows-missing", help="why the Windows client was not built")
    args = parser.parse_args()

    micro = micro_medians(args.micro)
    pinned = Runs(args.startup_pinned)
    unpinned = Runs(args.startup)
    with open(args.roundtrip) as f:
        roundtrip = json.load(f)

    rows = []  # figure, ours, baseline, fair, vs fair, vs baseline, target

    decode = micro["BM_BareBrotliDecode"]["ns"]
    for name, figure, target in [
        ("BM_AssetGet", "asset get /index.html (reference: bare Brotli decode)", "<= 1.3x"),
        ("BM_AssetProtocolRoot", 'asset protocol answer for "/"', "<= 2x"),
        ("BM_AssetProtocolAbsent", "asset protocol answer for an absent path", "<= 2x"),
    ]:
        rows.append([figure, ns(micro[name]["ns"]), ns(decode), "", "", times(micro[name]["ns"] / decode), target])
    for which, name in enumerate(["the splash page", "1 MiB of text", "1 MiB of binary data"]):
        own, libbrotli = micro[f"BM_OurBrotliDecode/{which}"]["ns"], micro[f"BM_LibbrotliDecode/{which}"]["ns"]
        rows.append([f"our Brotli decoder on {name} (reference: libbrotli)", duration(own), duration(libbrotli), "", "",
                     times(own / libbrotli), "<= 2x"])
    lookup = micro["BM_AssetLookup"]
    rows.append(["heap allocations in the asset lookup (before decoding)", f"{lookup['allocs']:.0f}", "", "", "", "",
                 "0"])
    for resolve, plain, figure in [
        ("BM_ResolveGranted", "BM_PlainMapFindGranted", "resolve, granted command (reference: std::map find)"),
        ("BM_ResolveRefused", "BM_PlainMapFindRefused", "resolve, refused command (reference: std::map find)"),
    ]:
        rows.append([figure, ns(micro[resolve]["ns"]), ns(micro[plain]["ns"]), "", "",
                     times(micro[resolve]["ns"] / micro[plain]["ns"]), "<= 1x"])
    rows.append(["request entry, one command (gate, JSON parse, answer)", ns(micro["BM_GateCommandWithJson"]["ns"]), "", "", "", "",
                 "< 2,000 ns"])
    context = micro["BM_BuildApplicationContext"]
    rows.append(["application context build at start (warm; first in process)",
                 f"{context['ns'] / 1000:,.0f} us; {context['first_us']:,.0f} us", "", "", "", "", ""])

    rows += startup_rows(pinned, "2 cores")
    rows += startup_rows(unpinned, "all cores")
    rows += memory_rows(pinned)

    invoke, floor = roundtrip["invoke"], roundtrip["fetch"]
    for key, figure in [("median_us", "median"), ("p99_us", "99th percentile"), ("mean_us", "mean")]:
        rows.append([f"command round trip, {figure} of {roundtrip['calls']} invoke() (reference: fetch() of an asset)",
                     f"{invoke[key] / 1000:.2f} ms", f"{floor[key] / 1000:.2f} ms", "", "",
                     times(invoke[key] / floor[key]), "reported"])
    rows.append(["stripped size of virel (Linux, the system's Brotli decoder)",
                 f"{os.path.getsize(args.client) / 1024:,.0f} KiB", "", "", "", "", "<= 700 KiB"])
    windows = (f"{os.path.getsize(args.windows_client) / 1024:,.0f} KiB" if args.windows_client
               else f"not built: {args.windows_missing}")
    rows.append(["stripped size of virel.exe (Windows, with the WebView2 adapter)", windows, "", "", "", "",
                 "<= 1,536 KiB"])

    header = ["figure", "ours", "baseline / reference", "fair baseline", "ours vs fair [95 %]", "ours vs baseline",
              "target"]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    print()
    print(f"Measured on {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC: {machine()}.")
    print(f"Load average (1 min) at the start and end of each pass, on {os.cpu_count()} cores: two cores "
          f"({args.cores}) {pinned.load()}, all cores {unpinned.load()}; round trip on {roundtrip.get('cpus', '?')} "
          f"cores ({args.cores}).")
    window = pinned.rounds[0]["ours"]["window"]
    print(f"Bridge script and the fair baseline's script: {pinned.data['bridge_script_bytes']:,} bytes. "
          f"Window {window[0]}x{window[1]}; memory settled {pinned.data['idle_ms']} ms after first paint; "
          f"{pinned.data['pause_ms']} ms pause after each program's tree has ended. Each run had a session bus "
          f"and an accessibility bus of its own, up before its clock started and ended after it.")
    for name, runs in [("two cores", pinned), ("all cores", unpinned)]:
        if any(runs.failed.values()):
            print(f"Start-up runs that never showed the page ({name}; their rounds are left out): {runs.failed}.")


if __name__ == "__main__":
    main()
