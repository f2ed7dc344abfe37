// What the writer (program.cpp), the fitting (fit.cpp) and the checker
// (check.cpp) share: the size of the case table, the key shift, and the
// pieces that programs are made of.
#pragma once

#include <cstddef>

enum {
	CAP = 111,    // pairs per case
	SHIFT = 1000, // key shift, added to keys as they are read and to the input by the prologue
};

// One step of a plain program, as the writer wrote it: it divides by
// DIVISOR, multiplies the quotient by MULTIPLIER and works on SLOT (from the
// case's count on, a slot of an earlier case).
struct step {
	int divisor, multiplier, slot;
};

// A piece of a program that --fit writes, with every number its lines hold,
// and what it leaves of the value v on top of the stack:
//   ADD x, SUB x, MUL x   "NUM x" and the operation: v + x, v - x, v * x
//   STEP x y              "DUP", "NUM x", "DIV", "NUM y", "MUL", "SUB":
//                         v - (v / x) * y
//   ABOVE x y z           "DUP", "NUM x", "DIV", "NUM y", "ADD", "NUM y+1",
//                         "DIV", "NUM z", "MUL", "ADD":
//                         v + ((v / x + y) / (y + 1)) * z
//   BELOW x y z           the same, ending in "SUB" and taking it off
// fit.cpp says why ABOVE adds z just where v >= x, and BELOW takes z off
// just where v <= x.
struct unit {
	enum kind : int { ADD, SUB, MUL, STEP, ABOVE, BELOW } op;
	int x, y, z;
};

// The lines of each kind of unit.
constexpr int unit_lines(unit::kind op)
{
	return op <= unit::MUL ? 2 : op == unit::STEP ? 6 : 10;
}

// A program of --fit, as its units: a prologue of at most four, a step for
// each pair (or each key), and at most one unit more than the case has
// pairs after them; then "END".
enum { UNITMAX = 4 + CAP + 1 + CAP };
struct units {
	int len;
	unit u[UNITMAX];
};
