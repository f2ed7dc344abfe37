// mapgen --check: runs a case's program on every key of the case, and says
// what the first key that it maps wrong gives.
#pragma once

#include "units.h"

#include <cstddef>

// Checks the plain program written for a case of N pairs (1 to CAP), whose
// keys, as read, and outputs are KEY and OUT and whose steps are STEPS.
// Returns -1 when it maps every key of the case to the output of its first
// pair with that key, both on a machine that truncates quotients toward zero
// and on one that rounds them toward minus infinity. Otherwise returns the
// first pair (from 0) whose key it does not, and writes to LINE what follows
// "case C, pair P: " in its report: what the key gives, and the step where
// its run goes wrong. LINE gets at most SIZE bytes, its NUL included; with a
// SIZE of 0, none, and nothing is replayed to say it.
int check_program(int n, const int *key, const int *out, const step *steps, char *line,
		  size_t size);

// The same for a program that mapgen built as units for the case, of --fit
// or --short (N up to NMAX): LINE gets what the key gives, a fault placed at
// a line of the program.
int check_units(int n, const int *key, const int *out, const units &p, char *line, size_t size);
