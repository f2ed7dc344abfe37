// The writer: a program's text into standard output's buffer (io.h), each
// unit as its kind's text (units.h) with its numbers in decimal.
#pragma once

#include "units.h"

// Appends the plain program of the steps PLAIN, COUNT of them (none where COUNT is 0
// or less): the prologue that adds the key shift, a step each, and the
// epilogue. It fits whole in the buffer's room after OUTSPAN bytes.
static void put_plain(const step *plain, int count);

// Appends the program P, of --fit or --short, and the epilogue. A long one
// goes out as it is written, whenever the buffer holds OUTSPAN bytes, so
// that the buffer's pages in use stay few.
static void put_units(const units &p);
