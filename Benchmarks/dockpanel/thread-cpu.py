#!/usr/bin/env python3
"""A process's CPU time and wake-ups per thread over a span, read from each
thread's /proc/PID/task/TID/schedstat (nanoseconds on a core, then the times
it was put on one: a wake-up each, for a thread that sleeps between its work).

    Benchmarks/dockpanel/thread-cpu.py PID SECONDS [-t] [-q]

Prints one line: the time on a core in ms and in % of one core, the wake-ups
in all and per second. -t adds a line per thread that ran (its name, ms,
wake-ups); -q prints only the line's figures (% and wake-ups a second), for a
script. Threads that began or ended within the span count from or until then.
"""
import os
import sys
import time


def read(pid):
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns, _, runs = (int(v) for v in f.read().split())
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except (OSError, ValueError):
            continue
        threads[tid] = (ns, runs, name)
    return threads


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("-")]
    per_thread = "-t" in sys.argv
    quiet = "-q" in sys.argv
    pid, seconds = args[0], float(args[1])
    before = read(pid)
    start = time.monotonic()
    time.sleep(seconds)
    after = read(pid)
    span = time.monotonic() - start
    rows = []
    for tid, (ns, runs, name) in after.items():
        ns0, runs0, _ = before.get(tid, (0, 0, name))
        if ns - ns0 or runs - runs0:
            rows.append((ns - ns0, runs - runs0, name, tid))
    total_ns = sum(r[0] for r in rows)
    total_runs = sum(r[1] for r in rows)
    percent = total_ns / 1e9 / span * 100
    if quiet:
        print(f"{percent:.3f} {total_runs / span:.1f}")
        return
    print(f"{total_ns / 1e6:.1f} ms in {span:.1f} s: {percent:.3f} % of a core, "
          f"{total_runs} wake-ups ({total_runs / span:.1f} a second)")
    if per_thread:
        for ns, runs, name, tid in sorted(rows, reverse=True):
            print(f"    {name:<16} {tid:>7}  {ns / 1e6:8.2f} ms  {runs:6d} wake-ups")


if __name__ == "__main__":
    main()
