// The label stages that --fit's general program and --short's windows both
// build on (stages.cpp says how each works and why it is right): the keys
// of a case, each once, and the labels that a stage gives them.
#pragma once

#include "builder.h"

#include <cstdint>

inline constexpr int64_t TWO31 = int64_t{1} << 31;

// The least integer not below A / B, for A >= 0 and B > 0.
constexpr int64_t ceil_div(int64_t a, int64_t b)
{
	return (a + b - 1) / b;
}

// The keys of a case, each once, ascending, with the output of its first
// pair.
struct distinct_keys {
	int count;
	int key[NMAX], out[NMAX];
};
distinct_keys distinct(int n, const int *key, const int *out);

// The residue stage: the modulus P, the divisor D and the addend K of its
// prologue, and the residues of the keys, smallest first, each with the
// output of its keys.
struct residues {
	int64_t p, d, k;
	int count;
	int64_t res[NMAX];
	int out[NMAX];
};

// The first modulus from P up to 2^31 / 3, else from 65537 on, that leaves
// the stage room: 2K <= INT_MAX.
int64_t next_room(int64_t p);

// The residue stage for the distinct keys K of a case of N pairs: the
// first modulus that serves and parts every two keys with other outputs,
// or the first such after AFTER.
residues find_residues(int n, const distinct_keys &k, int64_t after = 0);

// The labels that a stage gives the distinct keys of a case, largest first,
// each with its output and, of the residue stage, the residue it comes from
// (-1 for the shift stage's). Labels are the same on both machines, from the
// least, W >= 1, up to INT_MAX, and keys with other outputs have other
// labels.
struct stage_labels {
	int count;
	int label[NMAX], out[NMAX];
	int from[NMAX];
};

// The labels of the residue stage R.
stage_labels residue_labels(const residues &r);

// The labels of the shift stage, which adds S to the distinct keys K.
stage_labels shift_labels(const distinct_keys &k, int64_t s);

// The residue stage's prologue, which makes its labels from a key.
void add_residue_prologue(builder &p, const residues &r);

// Whether P, from 0 to 2^31, is a prime: the residue stage's moduli are.
bool is_prime(int64_t p);
