// The messages about the input: each names its place, "mapgen: <stdin>:LINE:
// COLUMN: ", says what is wrong in one line and, where it can tell, what to
// do; each ends the run with status 1, after the programs of the cases
// before it.
#pragma once

#include "io.h"
#include "scanner.h"

#include <cstdint>

// The start of every message about the input, "mapgen: <stdin>:LINE:COLUMN: ",
// the line and the byte column given as unsigned long long.
#define AT "mapgen: <stdin>:%llu:%llu: "

// What a message says of a case that --fit writes right.
#define RUN_FIT "run with --fit for a right program"

// Reports bad input at line L, column C, which ends the run.
[[noreturn, gnu::cold]] __attribute__((format(printf, 3, 4))) static void
fail_at(uint64_t l, uint64_t c, const char *fmt, ...);

// Bytes, quoted for a message, with bytes outside printable ASCII escaped
// and anything past ECHOMAX bytes cut short.
struct quote {
	char text[ECHOMAX * 4 + 8];
};
static quote quoted(const unsigned char *s, uint64_t len);

// What the bad token in in.echo is, with what to do, where an editor or a
// copy from a document made it: a byte order mark, UTF-16, a typographic
// dash for a minus sign, numbers joined by a comma or a semicolon (but with
// SEPARATED, where those separate numbers). Empty for any other.
struct advice {
	char text[256];
};
static advice what_it_is(bool separated = false);

// Reports the integer T, whose token is in in.echo, as outside 32 bits;
// with what to write for an unsigned 32-bit value, as hash values are often
// printed.
[[noreturn, gnu::cold]] static void out_of_range(const integer &t);

// The refusals of a plain run: pair P's key K leaves 32 bits when shifted,
// or its shifted key in a minus its output does.
[[noreturn, gnu::cold]] static void refuse_key(int p, int k);
[[noreturn, gnu::cold]] static void refuse_multiplier(int p);

// A count above CAP without FIT, or above NMAX: a case too long, where the
// pairs it counts follow; else a number taken for a count because the count
// before it is missing or too small, or, where it is the first number of an
// input whose lines hold two each, the first key of a table.
[[noreturn, gnu::cold]] static void refuse_count(bool fit);

// What a message says where the input ends inside a case: the case's count
// may be too large, and where it is.
struct count_note {
	char text[128];
};
static count_note count_too_large(void);
