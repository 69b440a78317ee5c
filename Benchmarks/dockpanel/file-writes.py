#!/usr/bin/env python3
"""Writes RATE files a second into FOLDER for SECONDS, each made, written and
closed, the one made a second before removed: a steady trickle of changes in a
folder the file index follows, to tell its cost per change from the machine's
own writing (the dock idle beside it, thread-cpu.py on its threads).

    Benchmarks/dockpanel/file-writes.py FOLDER RATE SECONDS

Put FOLDER under a folder the index walks, with a few hundred files already in
it (a build folder is such a place), before the dock starts.
"""
import os
import sys
import time


def main():
    folder, rate, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    made = []
    start = time.monotonic()
    n = 0
    while time.monotonic() - start < seconds:
        path = os.path.join(folder, f"written{n % 1000:04d}.o")
        with open(path, "w") as f:
            f.write("x" * 100)
        made.append(path)
        if len(made) > rate:
            try:
                os.unlink(made.pop(0))
            except OSError:
                pass
        n += 1
        time.sleep(max(0.0, start + n / rate - time.monotonic()))
    for path in made:
        try:
            os.unlink(path)
        except OSError:
            pass


if __name__ == "__main__":
    main()
