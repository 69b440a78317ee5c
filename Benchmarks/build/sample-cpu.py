#!/usr/bin/env python3
"""The compile CPU time of a whole build estimated from every Nth compile.

For a machine too busy for full cold builds: the compile commands of a
configured build folder (compile_commands.json) are run directly, without the
compiler cache, and each one's user + system time is read from wait4. Every
precompiled header is built (each is built once per target); of the object
compiles, only entries 0, N, 2N... of the list sorted by output file run,
and the precompiled headers of the targets they belong to. Running the same
sample in two configurations of the same sources compares them. N times the
sample's CPU, plus the headers' CPU scaled to all the targets that have one,
estimates a full build's compiles (links are not included). Each step's CPU
goes to <build dir>/sample-steps.log as it ends.

    Benchmarks/build/sample-cpu.py <build dir> <N> [jobs]
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def run(entry, log):
    arguments = shlex.split(entry["command"])
    # A build configured through the timing wrapper: call the compiler itself.
    if os.path.basename(arguments[0]).startswith("timed-"):
        arguments[0] = "/usr/bin/cc" if arguments[0].endswith("cc") else "/usr/bin/c++"
    child = subprocess.Popen(arguments, cwd=entry["directory"], env=dict(os.environ, CCACHE_DISABLE="1"))
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        print("failed:", entry["output"], file=sys.stderr)
    cpu = usage.ru_utime + usage.ru_stime
    print(f"{cpu:.2f} {entry['output']}", file=log, flush=True)
    return cpu


def output_of(entry):
    arguments = shlex.split(entry["command"])
    return arguments[arguments.index("-o") + 1]


def main():
    build, stride = sys.argv[1], int(sys.argv[2])
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with open(os.path.join(build, "compile_commands.json")) as file:
        entries = json.load(file)
    for entry in entries:
        entry["output"] = output_of(entry)
    all_headers = [e for e in entries if e["output"].endswith(".gch")]
    objects = sorted((e for e in entries if e["output"].endswith(".o")), key=lambda e: e["output"])
    sample = objects[::stride]
    # A target's objects and its header share the folder CMakeFiles/<target>.dir.
    folders = {os.path.dirname(e["output"]) for e in sample}
    headers = [e for e in all_headers if os.path.dirname(e["output"]) in folders]
    with open("/proc/loadavg") as file:
        load_before = " ".join(file.read().split()[:3])
    log = open(os.path.join(build, "sample-steps.log"), "w")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        header_cpu = sum(pool.map(lambda e: run(e, log), headers))
        sample_cpu = sum(pool.map(lambda e: run(e, log), sample))
    all_header_cpu = header_cpu * len(all_headers) / len(headers) if headers else 0
    with open("/proc/loadavg") as file:
        load_after = " ".join(file.read().split()[:3])
    print(f"{len(sample)} of {len(objects)} object compiles: {sample_cpu:.1f} s CPU "
          f"(x{stride} = {sample_cpu * stride / 60:.1f} min); {len(headers)} of {len(all_headers)} precompiled headers: "
          f"{header_cpu:.1f} s (all: {all_header_cpu / 60:.1f} min); "
          f"estimated compiles in all {(sample_cpu * stride + all_header_cpu) / 60:.1f} min CPU; load {load_before} -> {load_after}")


if __name__ == "__main__":
    main()
