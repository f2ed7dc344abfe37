#!/usr/bin/env python3
"""Time a command (A) on generated case streams, alone or against a second
command (B), the two alternately, and print for each stream the median CPU
seconds and the peak memory of each, and the median of the ratios A/B. Both
must write the same bytes, unless --differ says that they may. With --floor, also the I/O floor of each stream of
1 MB or more: this process reading the stream in 64 KiB blocks and writing as
many bytes as A in 128 KiB blocks to /dev/null, repeated until it has taken a
quarter of a second so that a figure of a few milliseconds holds still.

Example: bench/bench.py --runs 7 --floor build/release/mapgen build/release/mapgen_plain
         bench/bench.py --differ --only mixed "build/release/mapgen --fit" "build/release/mapgen --check"
A command is split as a shell splits words: 'build/release/mapgen --check'.
Peak memory needs GNU time (/usr/bin/time); without it, it shows as '-'."""
import argparse, hashlib, os, random, shlex, shutil, statistics, subprocess, sys, tempfile, time

def small(r):  # keys and outputs in 0..999: every program is right
    return r.randrange(1000), r.randrange(1000)

def everyday(r):  # keys and outputs in -10^6..10^6: with --fit, most programs fitted
    return r.randint(-10**6, 10**6), r.randint(-10**6, 10**6)

def wide(r):  # anything the tool accepts, a quarter of the keys near 0
    key = r.randint(-2000, 2000) if r.randrange(4) == 0 else r.randint(-2**31, 2**31 - 1001)
    shifted = key + 1000
    return key, r.randint(max(-2**31, shifted - 2**31 + 1), min(2**31 - 1, shifted + 2**31))

def repeats(r, n):  # right cases in which steps work on a pair again or on nothing new
    shape, keys = r.randrange(4), r.sample(range(-500000, 500000), n)
    if shape == 0:  # one pair n times: every step takes slot 0 again
        return [(5, 1005)] * n
    if shape == 1:  # many duplicate keys
        return [(r.randrange(8), r.randrange(1000)) for _ in range(n)]
    if shape == 2:  # outputs equal to the shifted keys: the largest slot is taken again
        return [(abs(k), abs(k) + 1000) for k in keys]
    # shifted keys below 0, each its own output: every step divides by -1 on a stale slot
    return [(-abs(k) - 1001, -abs(k) - 1) for k in keys]

STREAMS = {  # name: cases, fewest and most pairs, values, copies, runs (0: --runs)
    "max-n": (20000, 111, 111, small, 1, 0),  # the largest cases: the steps' choice
    "small-n": (1500000, 1, 5, small, 1, 0),  # many small cases: reading and writing
    "mixed": (40000, 1, 111, wide, 1, 0),  # any values: wrong programs, --check's lines
    "wrong": (1000000, 1, 1, lambda r: (-1000, 4), 1, 0),  # every program divides by 0
    "zero": (0, 0, 0, small, 1, 201),  # the input "0": start-up
    "1k": (2, 111, 111, small, 1, 1),  # with "big": memory does not grow with the input
    "big": (1600000, 1, 5, small, 5, 1),  # the same cases five times over
    "everyday": (40000, 1, 111, everyday, 1, 0),  # negative numbers: --fit's fitted programs
    "repeats": (20000, 111, 111, repeats, 1, 0),  # right, but steps again: --check's slow path
}

def write_stream(path, cases, lo, hi, pair, copies, seed):
    r, text = random.Random(seed), []
    for _ in range(cases):
        n = r.randint(lo, hi)
        pairs = pair(r, n) if pair is repeats else [pair(r) for _ in range(n)]
        text.append(f"{n}\n" + "".join("%d %d\n" % p for p in pairs))
    with open(path, "w") as f:
        f.write("".join(text) * copies + "0\n")

def cpu_seconds(cmd, path):
    """Runs CMD on the stream; its user and system seconds (output() checks its status)."""
    with open(path, "rb") as i:
        p = subprocess.Popen(cmd, stdin=i, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ru = os.wait4(p.pid, 0)[2]
    return ru.ru_utime + ru.ru_stime

def output(cmd, path):
    """The size and hash of what CMD writes to standard output, and its status."""
    h, size = hashlib.sha256(), 0
    with open(path, "rb") as i:
        p = subprocess.Popen(cmd, stdin=i, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        while block := p.stdout.read(1 << 16):
            h.update(block)
            size += len(block)
    return size, h.hexdigest(), p.wait()

def peak_kib(cmd, path):
    """The largest resident set of CMD in KiB, as GNU time reports it."""
    if not os.access("/usr/bin/time", os.X_OK):
        return "-"
    with open(path, "rb") as i:
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=i,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(r.stderr.split()[-1])

def floor_seconds(path, size):
    """CPU seconds to read PATH in 64 KiB blocks and write SIZE bytes in 128 KiB
    blocks: the mean of as many passes as take a quarter of a second."""
    block, buf = memoryview(bytes(128 << 10)), bytearray(64 << 10)
    passes, start = 0, time.process_time()
    while passes == 0 or time.process_time() - start < 0.25:
        with open(path, "rb", buffering=0) as i, open(os.devnull, "wb", buffering=0) as o:
            while i.readinto(buf):
                pass
            for at in range(0, size, len(block)):
                o.write(block[: size - at])
        passes += 1
    return (time.process_time() - start) / passes

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 epilog=__doc__.split("\n\n", 1)[1],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("a", metavar="A", help="the command to time")
    ap.add_argument("b", metavar="B", nargs="?", help="the command to time it against")
    ap.add_argument("--runs", type=int, default=5, help="runs of each command per stream (5)")
    ap.add_argument("--only", action="append", choices=STREAMS, help="this stream only (repeatable)")
    ap.add_argument("--quick", action="store_true", help="a hundredth of each stream: a smoke test")
    ap.add_argument("--floor", action="store_true", help="also time the I/O floor")
    ap.add_argument("--differ", action="store_true",
                    help="the two may write different bytes (--fit against --check)")
    args = ap.parse_args()
    if args.runs < 1:
        ap.error("--runs takes a number of 1 or more")
    cmds = [shlex.split(c) for c in (args.a, args.b) if c is not None]
    for c in cmds:
        if not c or not shutil.which(c[0]):
            sys.exit(f"bench.py: cannot run {shlex.join(c)!r}: no such command")
    print(f"A: {args.a}" + (f"\nB: {args.b}" if args.b else ""))
    head = ["stream", "in MB", "out MB", "A cpu s", "A KiB"]
    head += ["B cpu s", "B KiB", "A/B"] if args.b else []
    head += ["floor s", "A/floor"] if args.floor else []
    print(("%-8s" + " %8s" * (len(head) - 1)) % tuple(head))
    failed = False
    with tempfile.TemporaryDirectory(prefix="mapgen-bench-") as tmp:
        path = os.path.join(tmp, "stream")
        for seed, (name, (cases, lo, hi, pair, copies, runs)) in enumerate(STREAMS.items(), 1):
            if args.only and name not in args.only:
                continue
            write_stream(path, -(-cases // (100 if args.quick else 1)), lo, hi, pair, copies, seed)
            outs = [output(c, path) for c in cmds]  # also warms the page cache
            for c, (_, _, status) in zip(cmds, outs):
                if status not in (0, 3):  # 3: --check found a wrong program
                    print(f"{name}: {shlex.join(c)} exits with {status}", file=sys.stderr)
                    failed = True
            if len({o[:2] for o in outs}) > 1 and not args.differ:
                print(f"{name}: the two commands write different bytes", file=sys.stderr)
                failed = True
            cpu = [[] for _ in cmds]
            floor, floored = [], args.floor and os.path.getsize(path) >= 1e6
            for _ in range(runs or args.runs):
                for times, c in zip(cpu, cmds):
                    times.append(max(cpu_seconds(c, path), 1e-6))
                if floored:
                    floor.append(max(floor_seconds(path, outs[0][0]), 1e-6))
            row = "%-8s %8.1f %8.1f" % (name, os.path.getsize(path) / 1e6, outs[0][0] / 1e6)
            for times, c in zip(cpu, cmds):
                row += " %8.4f %8s" % (statistics.median(times), peak_kib(c, path))
            if args.b:
                row += " %8.3f" % statistics.median(a / b for a, b in zip(*cpu))
            if floored:
                row += " %8.4f %8.1f" % (statistics.median(floor),
                                         statistics.median(a / f for a, f in zip(cpu[0], floor)))
            elif args.floor:
                row += " %8s %8s" % ("-", "-")
            print(row, flush=True)
    sys.exit(1 if failed else 0)

if __name__ == "__main__":
    main()
