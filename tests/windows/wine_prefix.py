#!/usr/bin/env python3
"""A fresh Wine prefix shared by the Windows CLI tests of one ctest run.

    wine_prefix.py start --prefix DIR --wine WINE64 --wineserver WINESERVER
    wine_prefix.py stop  --prefix DIR --wineserver WINESERVER

start removes what an earlier run may have left in DIR and creates the prefix (about 6 s, the
costly part, done once per run); stop ends the prefix's wineserver and removes DIR.
"""

import argparse
import os
import shutil
import subprocess
import sys


def wine_env(prefix):
    env = dict(os.environ)
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="})
    env.pop("DISPLAY", None)  # no window may open, and xvfb is not needed
    return env


def stop(prefix, wineserver):
    if os.path.isdir(prefix):
        subprocess.run([wineserver, "-k"], env=wine_env(prefix), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        subprocess.run([wineserver, "-w"], env=wine_env(prefix), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                       timeout=60)
    shutil.rmtree(prefix, ignore_errors=True)


def start(prefix, wine, wineserver):
    stop(prefix, wineserver)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    result = subprocess.run([wine, "wineboot", "--init"], env=wine_env(prefix),
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            check=False, timeout=300)
    if result.returncode != 0 or not os.path.isdir(os.path.join(prefix, "drive_c")):
        sys.stderr.write(result.stdout + result.stderr)
        stop(prefix, wineserver)
        raise RuntimeError(f"wineboot failed with {result.returncode}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["start", "stop"])
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--wine", default="/usr/lib/wine/wine64")
    parser.add_argument("--wineserver", default="/usr/lib/wine/wineserver")
    args = parser.parse_args()
    try:
        if args.command == "start":
            start(os.path.abspath(args.prefix), args.wine, args.wineserver)
        else:
            stop(os.path.abspath(args.prefix), args.wineserver)
    except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
        sys.stderr.write(f"wine_prefix.py {args.command}: {error}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
