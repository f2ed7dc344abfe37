// mapgen --check: what main hands the checker for each case, and the line
// that it hands back.
#pragma once

#include <cstddef>

enum {
	CAP = 111,    // pairs per case
	SHIFT = 1000, // key shift, added to keys by main and to the input by the prologue
};

// One step of a program, as main wrote it: it divides by DIVISOR, multiplies
// the quotient by MULTIPLIER and works on SLOT (from the case's count on, a
// slot of an earlier case).
struct step {
	int divisor, multiplier, slot;
};

// Checks the program written for a case of N pairs (1 to CAP), whose keys
// and outputs, as read, are KEY and OUT and whose steps are STEPS; its
// prologue adds SHIFT to the input (SHIFT in a plain program, a fitted
// program's own otherwise) and its epilogue takes OFFSET off the result.
// Returns -1 when the program maps every key of the case to the output of
// its first pair with that key, both on a machine that truncates quotients
// toward zero and on one that rounds them toward minus infinity. Otherwise
// returns the first pair (from 0) whose key it does not, and writes to LINE
// what follows "case C, pair P: " in its report: what the key gives, why,
// and which pair to change so that the case keeps the rule of a plain
// program. LINE gets at most SIZE bytes, its NUL included; with a SIZE of
// 0, none, and nothing is replayed to say it.
int check_program(int n, const int *key, const int *out, const step *steps, long long shift,
		  long long offset, char *line, size_t size);
