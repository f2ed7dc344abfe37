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

// Checks the program written for a case of N pairs (1 to CAP), whose shifted
// keys and outputs, as read, are KEY and OUT and whose steps are STEPS.
// Returns -1 when the program maps every key of the case to the output of
// its first pair with that key, both on a machine that truncates quotients
// toward zero and on one that rounds them toward minus infinity. Otherwise
// returns the first pair (from 0) whose key it does not, and writes to LINE
// what follows "case C, pair P: " in its report: what the key gives, why,
// and which pair to change. LINE gets at most SIZE bytes, its NUL included;
// with a SIZE of 0, none.
int check_program(int n, const int *key, const int *out, const step *steps, char *line,
		  size_t size);
