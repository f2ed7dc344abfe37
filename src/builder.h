// A program as it is built, and the prologues that --fit and --short both
// build: units go to a units value (units.h), or are only counted, so that
// ways to build a program can be weighed before one is built.
#pragma once

#include "units.h"

#include <climits>
#include <cstdint>

// A program as it is built: its units go to U, or where U is null, only
// their lines are counted, so that ways to build it can be weighed before
// one is built.
struct builder {
	unit *u;
	int len, lines;

	// Appends a unit of the kind OP with the numbers V, each proven a
	// 32-bit value where it is made.
	void add(unit::kind op, int64_t v0, int64_t v1 = 0, int64_t v2 = 0, int64_t v3 = 0)
	{
		lines += unit_lines(op);
		if (u)
			u[len] = {op, {number(v0), number(v1), number(v2), number(v3)}};
		len++;
	}

	// Appends the unit X as it is.
	void add(const unit &x)
	{
		add(x.op, x.v[0], x.v[1], x.v[2], x.v[3]);
	}
};

// A prologue that adds S, from 0 to 2^32 - 1: one "NUM" where it can hold
// it; else 2^31 as "NUM -2147483648", "SUB", and then the rest, if any.
inline void add_shift(builder &p, int64_t s)
{
	if (s > INT32_MAX) {
		p.add(unit::SUB, INT32_MIN);
		if (s > int64_t{1} << 31)
			p.add(unit::ADD, s - (int64_t{1} << 31));
	} else {
		p.add(unit::ADD, s);
	}
}

// The program for a case whose keys all map to Y: MUL 0, then ADD Y but
// where Y is 0.
inline void add_constant(builder &p, int64_t y)
{
	p.add(unit::MUL, 0);
	if (y != 0)
		p.add(unit::ADD, y);
}
