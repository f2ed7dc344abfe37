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

// The measure of the case of N pairs (1 to CAP) whose keys, as read, and
// outputs are KEY and OUT.
measure measure_case(int n, const int *key, const int *out);

// A program that maps every key of that case to the output of its first
// pair with that key, on a machine that truncates quotients and on one that
// rounds them down alike, with no value outside 32 bits and at most three
// on the stack: the fitted program where one fits, else the general one (see
// fit.cpp). M is the case's measure. The same case gives the same program.
units fit_program(int n, const int *key, const int *out, const measure &m);

// The keys of a case, each once, ascending, with the output of its first
// pair.
struct distinct_keys {
	int count;
	int key[NMAX], out[NMAX];
};
distinct_keys distinct(int n, const int *key, const int *out);

// The labels that a stage of a general program gives the keys of a case
// (fit.cpp says how): the units that make them from a key, and each label,
// ascending, with the output of the first pair of its keys. Labels are the
// same on both machines, from the least, W >= 1, up to INT_MAX, and keys
// with other outputs have other labels.
struct labelled {
	int len;
	unit prologue[4];
	int count;
	int label[NMAX], out[NMAX];
};

// The stages for the distinct keys K of a case. The shift stage adds
// INT_MAX less the largest key (nothing where that is 0): false where the
// keys spread over INT_MAX or more.
bool shift_stage(const distinct_keys &k, labelled &l);

// The residue stage for a case of N pairs, with the modulus of the first
// TRIES that --fit would try (the first serves --fit) that gives the fewest
// runs of labels with one output, the first on a tie.
void residue_stage(int n, const distinct_keys &k, labelled &l, int tries);

// Whether P, from 0 to 2^31, is a prime: the residue stage's moduli are.
bool is_prime(int64_t p);
