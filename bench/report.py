#!/usr/bin/env python3
"""Prints the table of scripts/bench from what the benchmarks wrote.

    report.py --micro micro.json --startup startup.json --client virel.stripped

micro.json is Google Benchmark's JSON output (median aggregates), startup.json the start-up
harness's; the client is the stripped copy of the release executable. The table is Markdown, so that
the README's Performance section can hold it as printed.
"""
import argparse
import json
import os
import platform
import subprocess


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
            f"Debian {debian}, WebKitGTK {command_output('pkg-config', '--modversion', 'webkit2gtk-4.1')}, "
            f"surf {command_output('dpkg-query', '-W', '-f=${Version}', 'surf')}")


def ns(value):
    return f"{value:,.0f} ns"


def duration(value):
    return ns(value) if value < 100_000 else f"{value / 1000:,.0f} us"


def ratio(a, b):
    return f"{a / b:.2f}x"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--micro", required=True)
    parser.add_argument("--startup", required=True)
    parser.add_argument("--client", required=True)
    args = parser.parse_args()

    micro = micro_medians(args.micro)
    with open(args.startup) as f:
        startup = json.load(f)
    ours, base, peer = startup["ours"], startup["baseline"], startup["peer"]

    rows = []  # figure, ours, baseline, peer, ratio, target

    decode = micro["BM_BareBrotliDecode"]["ns"]
    for name, figure, target in [
        ("BM_AssetGet", "asset get /index.html (vs bare Brotli decode)", "<= 1.3x"),
        ("BM_AssetProtocolRoot", 'asset protocol answer for "/"', "<= 2x"),
        ("BM_AssetProtocolAbsent", "asset protocol answer for an absent path", "<= 2x"),
    ]:
        rows.append([figure, ns(micro[name]["ns"]), ns(decode), "", ratio(micro[name]["ns"], decode), target])
    for which, name in enumerate(["the splash page", "1 MiB of text", "1 MiB of binary data"]):
        own, libbrotli = micro[f"BM_OurBrotliDecode/{which}"]["ns"], micro[f"BM_LibbrotliDecode/{which}"]["ns"]
        rows.append([f"our Brotli decoder on {name} (vs libbrotli)", duration(own), duration(libbrotli), "",
                     ratio(own, libbrotli), "<= 2x"])
    lookup = micro["BM_AssetLookup"]
    rows.append(["heap allocations in the asset lookup (before decoding)", f"{lookup['allocs']:.0f}", "", "", "",
                 "0"])
    for resolve, plain, figure in [
        ("BM_ResolveGranted", "BM_PlainMapFindGranted", "resolve, granted command (vs std::map find)"),
        ("BM_ResolveRefused", "BM_PlainMapFindRefused", "resolve, refused command (vs std::map find)"),
    ]:
        rows.append([figure, ns(micro[resolve]["ns"]), ns(micro[plain]["ns"]), "",
                     ratio(micro[resolve]["ns"], micro[plain]["ns"]), "<= 1.5x"])
    gate = micro["BM_GateCommandWithJson"]["ns"]
    rows.append(["gate + JSON parse, one command", ns(gate), "", "", "", "< 2,000 ns"])
    context = micro["BM_BuildApplicationContext"]
    rows.append(["application context build at start (warm; first in process)",
                 f"{context['ns'] / 1000:,.0f} us; {context['first_us']:,.0f} us", "", "", "", ""])

    paint = [x["median_first_paint_ms"] for x in (ours, base, peer)]
    rows.append([f"start-up to first paint (median of {ours['runs']})", *[f"{v:.0f} ms" for v in paint],
                 f"{ratio(paint[0], paint[1])} / {ratio(paint[0], paint[2])}", "<= 1.05x / < 1x"])
    load = [ours["median_load_finished_ms"], base["median_load_finished_ms"]]
    rows.append(["start-up to load finished (reported by the process)", *[f"{v:.0f} ms" for v in load], "",
                 ratio(load[0], load[1]), ""])
    for key, figure in [("median_peak_kib", "host process peak memory (VmHWM)"),
                        ("median_settled_kib", "host process settled memory (VmRSS)")]:
        values = [x[key] / 1024 for x in (ours, base, peer)]
        rows.append([figure, *[f"{v:.1f} MiB" for v in values], f"{values[0] - values[1]:+.1f} MiB vs baseline",
                     "<= +2 MiB"])
    rows.append(["stripped executable size of virel", f"{os.path.getsize(args.client) / 1024:,.0f} KiB", "", "", "",
                 "reported"])

    header = ["figure", "ours", "baseline", "peer (surf)", "ratio", "target"]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    print()
    print(f"Measured on: {machine()}.")
    windows = " / ".join(f"{x['window'][0]}x{x['window'][1]}" for x in (ours, base, peer))
    print(f"Windows (ours / baseline / peer): {windows}.")
    failed = {name: x.get("failed_runs", 0) for name, x in startup.items() if x.get("failed_runs", 0)}
    if failed:
        print(f"Start-up runs that never showed the page (left out of the medians): {failed}.")


if __name__ == "__main__":
    main()
