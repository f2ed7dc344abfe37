// mapgen --check: what main hands the checker for each case, and the line
// that it hands back.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
	CAP = 111,    // pairs per case
	SHIFT = 1000, // key shift, added to keys by main and to the input by the prologue
};

// Checks the program written for case CASENO of N pairs (1 to CAP). KEY and
// OUT hold the pairs' shifted keys and outputs as read; step S of the
// program divides by DIVISOR[S], multiplies by MULTIPLIER[S] and works on
// slot SLOT[S] (from N on, a slot of an earlier case). Returns -1 when the program maps every key
// of the case to the output of its first pair with that key, both on a machine that truncates
// quotients toward zero and on one that rounds them toward minus infinity. Otherwise returns the
// first pair (from 0) whose key it does not, with a line (no newline) saying what happens, why and
// which pair to change in LINE, of SIZE bytes.
int check_program(uint64_t caseno, int n, const int *key, const int *out, const int *divisor,
		  const int *multiplier, const int *slot, char *line, size_t size);
