// mapgen --fit: the rule under which a plain program is right, and the
// program written in place of a plain program that maps a key wrong.
#pragma once

#include "units.h"

// A case as --fit and --check first see it: the range of its keys (as read)
// and of its outputs, and whether it keeps the rule under which its plain
// program is right: every output 0 or more and below every shifted key.
struct measure {
	int klo, khi, olo, ohi;
	bool keeps_rule;
};

// The measure of the case of N pairs (1 to NMAX) whose keys, as read, and
// outputs are KEY and OUT.
measure measure_case(int n, const int *key, const int *out);

// A program that maps every key of that case to the output of its first
// pair with that key, on a machine that truncates quotients and on one that
// rounds them down alike, with no value outside 32 bits and at most three
// on the stack: the fitted program where one fits, else the general one (see
// fit.cpp). M is the case's measure. The same case gives the same program.
units fit_program(int n, const int *key, const int *out, const measure &m);
