// The choice of a case's program: the plain program of its steps, or with
// --fit or --short one built for it (fit.cpp, short.cpp), written once, and
// with --check what the checker (check.cpp) finds wrong with it.
#pragma once

#include "io.h"
#include "options.h"

// What --check needs of a case once its program is written: the first pair
// whose key the program maps wrong (-1: none), what the key gives, and
// whether the program is one that mapgen built as units, of --fit or
// --short, which is never wrong but by a fault of mapgen.
struct verdict {
	int pair;
	bool built;
	char why[MSGMAX - 64]; // and room in the message for what goes before it
};

// The second stage: decides the case's program and writes it, once (FIT_ONLY:
// a plain run refuses the case); with --check, hands back what is wrong
// with it.
static verdict write_program(const options &opt, bool fit_only);

// Says what --check found wrong with the program of the current case.
static void report(const verdict &v);
