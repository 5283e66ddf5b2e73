#!/usr/bin/env python3
"""Runs every benchmark beside its floor at each book size, one process per measurement, and
writes a table of time, floor, ratio and peak memory.

Benchmarks are named BM_<Operation>/<entries> and their floors BM_<Operation>_Floor/<entries>
(a floor registered only with /0 serves every size). Usage:
    tools/bench-suite.py [--sizes 25000,250000,1000000] [--out bench/RESULTS.md] [--filter REGEX]
"""
import argparse, json, os, platform, re, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "bench", "bench", "plovane_bench")
ROUNDS = 3
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def run(name):
    """One benchmark in its own process: (real time in ms, peak RSS in MB)."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    proc = subprocess.Popen([BIN, f"--benchmark_filter=^{re.escape(name)}$",
                             "--benchmark_min_time=0.5",
                             f"--benchmark_out={out}", "--benchmark_out_format=json"],
                            env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    err = proc.stderr.read().decode(errors="replace")
    if status != 0:
        raise RuntimeError(f"{name} failed:\n{err[-2000:]}")
    data = json.load(open(out)); os.unlink(out)
    rows = data["benchmarks"]
    if not rows:
        return None
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[rows[0]["time_unit"]]
    return rows[0]["real_time"] * unit, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="25000,250000,1000000")
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "RESULTS.md"))
    ap.add_argument("--filter", default="")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",") if s]
    listed = subprocess.run([BIN, "--benchmark_list_tests=true"], capture_output=True, text=True,
                            env=ENV, check=True).stdout.split()
    # "BM_X/25000/iterations:3" is listed under "BM_X/25000".
    full = {re.sub(r"/iterations:\d+$", "", n): n for n in listed}
    names = set(full)
    ops = sorted({n.split("/")[0] for n in names if "/" in n and not n.split("/")[0].endswith("_Floor")})
    ops = [o for o in ops if re.search(args.filter, o)]
    # Books are generated on first use; make them before measuring, so no process's peak memory
    # holds the generator's.
    for size in sizes:
        warm = f"BM_JournalFirstPage/{size}"
        if warm in names:
            subprocess.run([BIN, f"--benchmark_filter=^{re.escape(full[warm])}$",
                            "--benchmark_min_time=0.01"], env=ENV,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    lines = ["| operation | entries | time (ms) | floor (ms) | ratio | peak memory (MB) |",
             "|---|---:|---:|---:|---:|---:|"]
    for op in ops:
        for size in sizes:
            name = f"{op}/{size}"
            if name not in names:
                continue
            floor_name = next((f for f in (f"{op}_Floor/{size}", f"{op}_Floor/0") if f in names), None)
            # The program and its floor take turns, so a slow minute on this machine (its disk
            # above all) weighs on both sides of a ratio rather than on one.
            times, floors, mems = [], [], []
            for _ in range(ROUNDS):
                t, mem = run(full[name])
                times.append(t); mems.append(mem)
                if floor_name:
                    floors.append(run(full[floor_name])[0])
            t, mem = statistics.median(times), max(mems)
            if floor_name:
                floor = statistics.median(floors)
                ratio = statistics.median(a / b for a, b in zip(times, floors))
                row = f"| {op[3:]} | {size:,} | {t:.2f} | {floor:.2f} | {ratio:.2f} | {mem:.0f} |"
            else:
                row = f"| {op[3:]} | {size:,} | {t:.2f} | – | – | {mem:.0f} |"
            print(row, flush=True)
            lines.append(row)
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    header = [f"Taken {time.strftime('%Y-%m-%d')} on {platform.system()} {platform.release()}, {cpu}, "
              f"{os.cpu_count()} cores. Each operation and its floor ran in turns, {ROUNDS} times each; "
              f"times are the medians, the ratio is the median of the turns' ratios, and peak "
              f"memory is the largest of the operation's processes.", ""]
    with open(args.out, "w") as f:
        f.write("\n".join(header + lines) + "\n")
    print(f"written to {args.out}")


if __name__ == "__main__":
    sys.exit(main())
