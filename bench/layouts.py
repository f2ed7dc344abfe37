#!/usr/bin/env python3
"""Build mapgen the ways others build it, each with its own code layout, and
time the builds side by side on generated streams (bench.py's): every build
once a round, in turn, for --runs rounds. For each stream it prints each
build's median CPU seconds, the median of its per-round ratio to the
fastest build (the build whose median is least), and, with --against, the
median of its per-round ratio to that command (an older mapgen, say).

The builds (the release build is CMake's Release, -O3):
  release          the release preset
  loops16, loops32, loops64
                   Release with -falign-loops=16, 32 or 64
  functions64      Release with -falign-functions=64
  debian           Debian's dpkg-buildflags (-O2, hardening)
  relwithdebinfo   CMake's RelWithDebInfo (-O2 -g)
  clang-O2         Clang at -O2
  loops1           Release with -falign-loops=1: no loop aligned at all,
                   a figure without a bound

Example: taskset -c 0 bench/layouts.py --runs 9 --against /tmp/old/build/release/mapgen
Each build goes to build/layout/NAME; --no-build times what is there."""
import argparse, importlib.util, os, shlex, shutil, statistics, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
found = importlib.util.spec_from_file_location("bench", os.path.join(HERE, "bench.py"))
bench = importlib.util.module_from_spec(found)
found.loader.exec_module(bench)


def dpkg_flags(kind):
    return subprocess.run(["dpkg-buildflags", "--get", kind], capture_output=True, text=True,
                          check=True).stdout.strip()


# name: (build type, compiler, extra flags); flags None: Debian's
BUILDS = {
    "release": ("Release", "g++", ""),
    "loops16": ("Release", "g++", "-falign-loops=16"),
    "loops32": ("Release", "g++", "-falign-loops=32"),
    "loops64": ("Release", "g++", "-falign-loops=64"),
    "functions64": ("Release", "g++", "-falign-functions=64"),
    "debian": ("None", "g++", None),
    "relwithdebinfo": ("RelWithDebInfo", "g++", ""),
    "clang-O2": ("None", "clang++", "-O2"),
    "loops1": ("Release", "g++", "-falign-loops=1"),
}


def build(name):
    """Configures and builds NAME into build/layout/NAME; its tool's path."""
    kind, cxx, flags = BUILDS[name]
    where = os.path.join(TOP, "build", "layout", name)
    args = ["cmake", "-S", TOP, "-B", where, "-DCMAKE_BUILD_TYPE=" + kind,
            "-DCMAKE_CXX_COMPILER=" + cxx]
    if flags is None:
        args += ["-DCMAKE_CXX_FLAGS=" + dpkg_flags("CXXFLAGS") + " " + dpkg_flags("CPPFLAGS"),
                 "-DCMAKE_EXE_LINKER_FLAGS=" + dpkg_flags("LDFLAGS")]
    else:
        args += ["-DCMAKE_CXX_FLAGS=" + flags]
    for step in (args, ["cmake", "--build", where, "--target", "mapgen"]):
        r = subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit(f"layouts.py: cannot build {name}:\n{r.stderr}")
    return os.path.join(where, "mapgen")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 epilog=__doc__.split("\n\n", 1)[1],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=9, help="rounds per stream (9)")
    ap.add_argument("--only", action="append", choices=bench.STREAMS,
                    help="this stream only (repeatable; default max-n and small-n)")
    ap.add_argument("--build", action="append", choices=BUILDS,
                    help="this build only (repeatable; default all)")
    ap.add_argument("--against", metavar="CMD", help="also time CMD, and give ratios to it")
    ap.add_argument("--quick", action="store_true", help="a hundredth of each stream")
    ap.add_argument("--no-build", action="store_true", help="time the builds that are there")
    args = ap.parse_args()
    if args.runs < 1:
        ap.error("--runs takes a number of 1 or more")
    names = args.build or list(BUILDS)
    tools = {}
    for name in names:
        path = os.path.join(TOP, "build", "layout", name, "mapgen")
        tools[name] = [path] if args.no_build and os.access(path, os.X_OK) else [build(name)]
    against = shlex.split(args.against) if args.against else None
    if against and not shutil.which(against[0]):
        sys.exit(f"layouts.py: cannot run {args.against!r}: no such command")
    cmds = dict(tools, **({"against": against} if against else {}))
    streams = args.only or ["max-n", "small-n"]
    with tempfile.TemporaryDirectory(prefix="mapgen-layouts-") as tmp:
        for stream in streams:
            path = os.path.join(tmp, stream)
            cases, lo, hi, pair, copies, _ = bench.STREAMS[stream]
            bench.write_stream(path, -(-cases // (100 if args.quick else 1)), lo, hi, pair,
                               copies, list(bench.STREAMS).index(stream) + 1)
            want = bench.output(tools[names[0]], path)[:2]
            for name, cmd in cmds.items():  # the same bytes; also warms the page cache
                if name != "against" and bench.output(cmd, path)[:2] != want:
                    sys.exit(f"layouts.py: {name} writes other bytes than {names[0]}")
            times = {name: [] for name in cmds}
            for _ in range(args.runs):
                for name, cmd in cmds.items():
                    times[name].append(max(bench.cpu_seconds(cmd, path), 1e-6))
            med = {name: statistics.median(t) for name, t in times.items()}
            fastest = min((n for n in names), key=lambda n: med[n])
            head = "%-16s %9s %11s" % (stream, "cpu s", "/fastest")
            print(head + (" %11s" % "/against" if against else ""))
            for name in cmds:
                row = "%-16s %9.4f %11.3f" % (
                    name, med[name],
                    statistics.median(a / b for a, b in zip(times[name], times[fastest])))
                if against:
                    row += " %11.3f" % statistics.median(
                        a / b for a, b in zip(times[name], times["against"]))
                print(row, flush=True)
            print(f"(fastest: {fastest}" + (f"; against: {args.against}" if against else "") +
                  ")")


if __name__ == "__main__":
    main()
