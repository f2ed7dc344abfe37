// mapgen --short: programs as short as the structure of a case allows.
#pragma once

#include "units.h"

// A program for the case of N pairs (N >= 1) whose keys and outputs are
// KEY and OUT, right as --fit's programs are (fit.h), of fewer than LINES
// lines, "END" included, into P: the shortest that short.cpp knows how to
// build. False, with P as it was, where none of them is shorter. The same
// case gives the same program.
bool short_program(int n, const int *key, const int *out, int lines, units &p);
