#!/usr/bin/env python3
"""Time a command (A) on generated case streams, alone or against a second
command (B), the two alternately, and print for each stream the median CPU
seconds and the peak memory of each, A's CPU time per pair, the median length
of the programs of each (in lines, "END" included) and their lines per key, and
the median of the ratios A/B of CPU time per pair. Both must write the same
bytes, unless
--differ says that they may. With --b-on STREAM, B runs on that stream instead
of A's, as a plain run on max-n is the measure of --fit on hashes. With --cat,
also cat copying as many bytes as A writes, from a file to /dev/null: the
least that moving them costs. The stream "table" is one table of key/output
lines, which a command reads with --table (added to it): each of its runs is
25 runs of the command, start-up included.

Example: bench/bench.py --runs 7 --cat build/release/mapgen build/release/mapgen_scanf
         bench/bench.py --differ --only mixed "build/release/mapgen --fit" "build/release/mapgen --check"
         bench/bench.py --only hashes --only wide --b-on max-n "build/release/mapgen --fit" build/release/mapgen
         bench/bench.py --only tables --only table --b-on max-n "build/release/mapgen --fit" "build/release/mapgen --fit"
         bench/bench.py --differ --only ranges --only affine --only categories "build/release/mapgen --short" "build/release/mapgen --fit"
A command is split as a shell splits words: 'build/release/mapgen --check'.
Peak memory needs GNU time (/usr/bin/time); without it, it shows as '-'."""
import argparse, bisect, hashlib, os, random, shlex, shutil, statistics, subprocess, sys, tempfile, time

def small(r):  # keys and outputs in 0..999: every program is right
    return r.randrange(1000), r.randrange(1000)

def everyday(r):  # keys and outputs in -10^6..10^6: with --fit, most programs fitted
    return r.randint(-10**6, 10**6), r.randint(-10**6, 10**6)

def anything(r):  # anything a plain run takes, a quarter of the keys near 0
    key = r.randint(-2000, 2000) if r.randrange(4) == 0 else r.randint(-2**31, 2**31 - 1001)
    shifted = key + 1000
    return key, r.randint(max(-2**31, shifted - 2**31 + 1), min(2**31 - 1, shifted + 2**31))

def hashes(r):  # keys over the whole range (but the top 1000, which a plain run refuses)
    return r.randint(-2**31, 2**31 - 1001), r.randrange(1000)

def wide(r):  # keys and outputs over the whole range: with --fit, long general programs
    return r.randint(-2**31, 2**31 - 1), r.randint(-2**31, 2**31 - 1)

def ranges(r, n):  # keys in up to 20 ranges, each mapped to one of 8 categories: --short's windows
    cuts = sorted(r.sample(range(1, 10**6), r.randint(0, 19)))
    outs = [r.randrange(8) for _ in range(len(cuts) + 1)]
    return [(k, outs[bisect.bisect(cuts, k)]) for k in r.sample(range(10**6), n)]

def affine(r, n):  # keys in up to 6 pieces, each its key plus an offset: --short's affine runs
    cuts = sorted(r.sample(range(-10**6, 10**6), r.randint(0, 5)))
    offs = [r.randint(-10**6, 10**6) for _ in range(len(cuts) + 1)]
    return [(k, k + offs[bisect.bisect(cuts, k)]) for k in r.sample(range(-10**6, 10**6), n)]

def categories(r, n):  # hash values to 2 to 8 categories: --short's windows on residues
    m = r.randint(2, 8)
    return [(r.randint(-2**31, 2**31 - 1001), r.randrange(m)) for _ in range(n)]

def hash_table(r, n):  # hash values of 32 bits, signed, to 8 categories: one general program
    return [(k, r.randrange(8)) for k in r.sample(range(-2**31, 2**31), n)]

def id_table(r, n):  # IDs from 10^6 with gaps, in no order, to their index: a fitted program
    ids = r.sample(range(10**6, 10**6 + n * 5 // 4), n)
    return [(k, i) for i, k in enumerate(ids)]

def shifted(r, n):  # right cases whose outputs are their shifted keys: every step takes one again
    return [(k, k + 1000) for k in r.sample(range(0, 1000000), n)]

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

# name: cases, fewest and most pairs, values (a list: each case the next's), copies, runs (0: --runs; -1: --runs, and only
# when --only names it, as a plain run refuses it or it needs --fit)
STREAMS = {
    "max-n": (20000, 111, 111, small, 1, 0),  # the largest cases: the steps' choice
    "small-n": (1500000, 1, 5, small, 1, 0),  # many small cases: reading and writing
    "mixed": (40000, 1, 111, anything, 1, 0),  # any values: wrong programs, --check's lines
    "wrong": (1000000, 1, 1, lambda r: (-1000, 4), 1, 0),  # every program divides by 0
    "zero": (0, 0, 0, small, 1, 201),  # the input "0": start-up
    "1k": (2, 111, 111, small, 1, 1),  # with "big": memory does not grow with the input
    "big": (1600000, 1, 5, small, 5, 1),  # the same cases five times over
    "everyday": (40000, 1, 111, everyday, 1, 0),  # negative numbers: --fit's fitted programs
    "repeats": (20000, 111, 111, repeats, 1, 0),  # right, but steps again: --check's slow path
    "shifted": (20000, 111, 111, shifted, 1, 0),  # right, each output its shifted key
    "hashes": (20000, 111, 111, hashes, 1, 0),  # --fit: general programs, decoded in 2 lines
    "wide": (20000, 111, 111, wide, 1, -1),  # --fit only: general programs with tests
    "tables": (2, 8254, 8254, [hash_table, id_table], 10, -1),  # --fit only: the longest cases, as users' tables
    "table": (1, 8254, 8254, hash_table, 1, -1),  # --fit only: one table, read with --table
    "ranges": (20000, 1, 111, ranges, 1, -1),  # with --only: ranges of keys to categories
    "affine": (20000, 1, 111, affine, 1, -1),  # with --only: pieces of key + offset
    "categories": (20000, 1, 111, categories, 1, -1),  # with --only: hash values to a few outputs
}
TABLE_RUNS = 25  # runs of a command on "table" that make one of its runs

def pairs_of(name, quick):
    cases, lo, hi, _, copies, _ = STREAMS[name]
    return -(-cases // (100 if quick else 1)) * copies * (lo + hi) / 2

def write_stream(path, cases, lo, hi, pair, copies, seed, table=False):
    r, text = random.Random(seed), []
    for c in range(cases):
        n = r.randint(lo, hi)
        make = pair[c % len(pair)] if isinstance(pair, list) else pair
        whole = make in (repeats, shifted, hash_table, id_table, ranges, affine, categories)
        pairs = make(r, n) if whole else [make(r) for _ in range(n)]
        text.append(("" if table else f"{n}\n") + "".join("%d %d\n" % p for p in pairs))
    with open(path, "w") as f:
        f.write("".join(text) * copies + ("" if table else "0\n"))

def cpu_seconds(cmd, path, times=1):
    """Runs CMD on the stream TIMES times; its user and system seconds (output() checks
    its status)."""
    total = 0
    for _ in range(times):
        with open(path, "rb") as i:
            p = subprocess.Popen(cmd, stdin=i, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            ru = os.wait4(p.pid, 0)[2]
        total += ru.ru_utime + ru.ru_stime
    return total

def output(cmd, path, keep=None):
    """The size and hash of what CMD writes to standard output, its status, and
    the length in lines of each program it writes ("END" included); what it writes
    goes to the file KEEP too, if given."""
    h, size, lengths, lines, tail = hashlib.sha256(), 0, [], 0, b""
    with open(path, "rb") as i, open(keep or os.devnull, "wb") as k:
        p = subprocess.Popen(cmd, stdin=i, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        while block := p.stdout.read(1 << 16):
            h.update(block)
            k.write(block)
            size += len(block)
            *whole, tail = (tail + block).split(b"\n")
            for line in whole:  # a program ends with "END" and a blank line
                if line:
                    lines += 1
                if line == b"END":
                    lengths.append(lines)
                    lines = 0
    return size, h.hexdigest(), p.wait(), lengths

def peak_kib(cmd, path):
    """The largest resident set of CMD in KiB, as GNU time reports it."""
    if not os.access("/usr/bin/time", os.X_OK):
        return "-"
    with open(path, "rb") as i:
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=i,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(r.stderr.split()[-1])

def cat_seconds(path):
    """CPU seconds of cat copying the file PATH to /dev/null."""
    return cpu_seconds(["cat", path], os.devnull)

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 epilog=__doc__.split("\n\n", 1)[1],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("a", metavar="A", help="the command to time")
    ap.add_argument("b", metavar="B", nargs="?", help="the command to time it against")
    ap.add_argument("--runs", type=int, default=5, help="runs of each command per stream (5)")
    ap.add_argument("--only", action="append", choices=STREAMS, help="this stream only (repeatable)")
    ap.add_argument("--quick", action="store_true", help="a hundredth of each stream: a smoke test")
    ap.add_argument("--cat", action="store_true",
                    help="also time cat copying as many bytes as A writes")
    ap.add_argument("--b-on", choices=STREAMS, metavar="STREAM",
                    help="B runs on STREAM, not on A's (the two then write different bytes)")
    ap.add_argument("--differ", action="store_true",
                    help="the two may write different bytes (--fit against --check)")
    args = ap.parse_args()
    if args.runs < 1:
        ap.error("--runs takes a number of 1 or more")
    cmds = [shlex.split(c) for c in (args.a, args.b) if c is not None]
    for c in cmds:
        if not c or not shutil.which(c[0]):
            sys.exit(f"bench.py: cannot run {shlex.join(c)!r}: no such command")
    print(f"A: {args.a}" + (f"\nB: {args.b}" if args.b else "") +
          (f", on {args.b_on}" if args.b and args.b_on else ""))
    head = ["stream", "in MB", "out MB", "A cpu s", "A KiB", "A ns/pair", "A lines", "A /key"]
    head += ["B cpu s", "B KiB", "B lines", "B /key", "A/B"] if args.b else []
    head += ["cat s", "A/cat"] if args.cat else []
    print(("%-8s" + " %8s" * (len(head) - 1)) % tuple(head))
    failed = False
    with tempfile.TemporaryDirectory(prefix="mapgen-bench-") as tmp:
        def stream(name):  # the file of stream NAME, written the first time
            path = os.path.join(tmp, name)
            if not os.path.exists(path):
                seed = list(STREAMS).index(name) + 1
                cases, lo, hi, pair, copies, _ = STREAMS[name]
                write_stream(path, -(-cases // (100 if args.quick else 1)), lo, hi, pair, copies,
                             seed, name == "table")
            return path
        kept = os.path.join(tmp, "output")
        for name, (_, _, _, _, _, runs) in STREAMS.items():
            if (args.only and name not in args.only) or (runs < 0 and not args.only):
                continue
            runs = max(runs, 0)
            names = [name, args.b_on or name][:len(cmds)]
            paths = [stream(n) for n in names]
            # A run on a table is too short to time alone: TABLE_RUNS of them make one.
            times = [TABLE_RUNS if n == "table" else 1 for n in names]
            pairs = [pairs_of(n, args.quick) * t for n, t in zip(names, times)]
            runcmds = [c + ["--table"] if n == "table" else c for c, n in zip(cmds, names)]
            # Also warms the page cache.
            outs = [output(c, p, kept if i == 0 else None)
                    for i, (c, p) in enumerate(zip(runcmds, paths))]
            for c, (_, _, status, _) in zip(runcmds, outs):
                if status not in (0, 3):  # 3: --check found a wrong program
                    print(f"{name}: {shlex.join(c)} exits with {status}", file=sys.stderr)
                    failed = True
            if len({o[:2] for o in outs}) > 1 and not args.differ and not args.b_on:
                print(f"{name}: the two commands write different bytes", file=sys.stderr)
                failed = True
            cpu, cat = [[] for _ in cmds], []
            for _ in range(runs or args.runs):
                for samples, c, p, t in zip(cpu, runcmds, paths, times):
                    samples.append(max(cpu_seconds(c, p, t), 1e-6))
                if args.cat:
                    cat.append(max(cat_seconds(kept), 1e-6))
            row = "%-8s %8.1f %8.1f" % (name, os.path.getsize(paths[0]) / 1e6, outs[0][0] / 1e6)
            for i, (samples, c, p) in enumerate(zip(cpu, runcmds, paths)):
                row += " %8.4f %8s" % (statistics.median(samples), peak_kib(c, p))
                if i == 0:
                    row += (" %8.1f" % (statistics.median(samples) / pairs[0] * 1e9)
                            if pairs[0] else " %8s" % "-")
                lengths = outs[i][3]  # the median program's lines, and lines per key
                per = sum(lengths) / (pairs[i] / times[i]) if pairs[i] else 0
                row += (" %8.1f %8.2f" % (statistics.median(lengths), per) if lengths
                        else " %8s %8s" % ("-", "-"))
            if args.b:
                per = [p or 1 for p in pairs]  # the input "0" has no pairs: its CPU time
                row += " %8.3f" % statistics.median(a / per[0] / (b / per[1])
                                                    for a, b in zip(*cpu))
            if args.cat:
                row += " %8.4f %8.1f" % (statistics.median(cat),
                                         statistics.median(a / c for a, c in zip(cpu[0], cat)))
            print(row, flush=True)
    sys.exit(1 if failed else 0)

if __name__ == "__main__":
    main()
