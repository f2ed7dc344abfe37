// The case as mapgen holds it, defined in program.cpp with the steps that
// work on it: the case table (n, a, b), the step registers (mx, indexx,
// diff), the steps of its plain program, and the case as read, with where
// its tokens lay. The readers fill it, the steps rewrite a, and the choice
// of program reads it.
#pragma once

#include "units.h"

#include <cstdint>

// The case table and the step registers.
extern int n, a[CAP], b[CAP];
extern int mx, indexx, diff;

// The steps of the case's plain program as the scan chose them (the checker
// reads them).
extern step steps[CAP];

// The current case as read: its number, from 1, where its count lay and
// where the count of the case before it did (of a table, its first pair),
// each key, and where the keys of its first CAP pairs lay (no message names
// a later one); and, of a case longer than CAP (only --fit takes one), each
// output.
struct case_as_read {
	uint64_t number;
	uint64_t countline[2], countcol[2]; // of this case and the one before, by parity
	int key[NMAX];
	uint64_t line[CAP], col[CAP];
	int out[NMAX];
};
extern case_as_read as_read;

// The outputs of the current case's pairs: b, or of a case longer than CAP,
// as_read.out.
inline const int *case_outputs(void)
{
	return n > CAP ? as_read.out : b;
}

// Makes the case's steps into steps, as the scan chooses them; false, with
// indexx as the case found it, where a multiplier leaves 32 bits, which ends
// the run, but with FIT.
static bool make_steps(bool fit);
