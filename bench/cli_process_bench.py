#!/usr/bin/env python3
"""What one printchannel-cli process costs: `compose` of a message against `cat` of the same file.

    bench/cli_process_bench.py [--cli PATH] [--message FILE] [--runs N] [--profile NAME]

Runs `cat FILE` and `printchannel-cli compose FILE` in turn, N times each (default 300), each a
whole process from spawn to exit with its output thrown away, and prints the median wall time of
each, their ratio, the peak memory of each (separate runs, with GNU time), and the shared libraries that a compose
process loads (the dynamic loader's own log, so libraries opened later count too). In turn, so
that a busy neighbour on a shared machine slows both alike; pin it to one core for steadier
figures, e.g. `taskset -c 0 bench/cli_process_bench.py`.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def spawn(argv):
    """Wall time (s) and peak memory (KiB) of one process of `argv`, output to /dev/null."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with {os.waitstatus_to_exitcode(status)}")
    return elapsed, usage.ru_maxrss


def peak_memory(argv, runs=5):
    """Median peak resident memory (KiB) of `argv`, as GNU time reports it; None without it. (A
    process spawned from here would count Python's memory as its own peak.)"""
    if not os.path.exists("/usr/bin/time"):
        return None
    peaks = []
    for _ in range(runs):
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, check=True)
        peaks.append(int(result.stderr.strip().splitlines()[-1]))
    return statistics.median(peaks)


def loaded_libraries(argv):
    """The shared objects that the dynamic loader loads for `argv` (LD_DEBUG=files)."""
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(folder, "loader"))
        subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, check=True)
        names = set()
        for log in pathlib.Path(folder).iterdir():
            for line in log.read_text(errors="replace").splitlines():
                # "file=libc.so.6 [0];  needed by ..." (the program itself has no name here)
                name = line.split("file=", 1)[1].split(" ", 1)[0] if "file=" in line else ""
                if ".so" in name:
                    names.add(name)
    return sorted(names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=str(ROOT / "build/main/src/cli/printchannel-cli"))
    parser.add_argument("--message", default=str(ROOT / "tests/data/typical.json"))
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--profile", help="compose with this printer profile")
    args = parser.parse_args()

    cat = ["/bin/cat", args.message]
    compose = [args.cli, "compose"] + (["--profile", args.profile] if args.profile else [])
    compose.append(args.message)
    for argv in (cat, compose):  # warm the page cache and the loader's cache
        spawn(argv)

    cat_times, compose_times = [], []
    for _ in range(args.runs):
        cat_times.append(spawn(cat)[0])
        compose_times.append(spawn(compose)[0])

    libraries = loaded_libraries(compose)
    cat_median = statistics.median(cat_times)
    compose_median = statistics.median(compose_times)
    print(f"message:            {args.message} ({os.path.getsize(args.message)} bytes)")
    print(f"runs:               {args.runs} of each, in turn")
    print(f"cat (median):       {cat_median * 1000:.2f} ms")
    print(f"compose (median):   {compose_median * 1000:.2f} ms")
    print(f"compose / cat:      {compose_median / cat_median:.2f}")
    cat_memory, compose_memory = peak_memory(cat), peak_memory(compose)
    if cat_memory and compose_memory:
        print(f"peak memory:        cat {cat_memory / 1024:.1f} MiB, "
              f"compose {compose_memory / 1024:.1f} MiB")
    print(f"shared libraries:   {len(libraries)} loaded by compose: {' '.join(libraries)}")


if __name__ == "__main__":
    main()
