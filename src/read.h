// The readers: a case of the counted form (read_cases.cpp), or a table, one
// case a pair a line (read_table.cpp), into the case table (case.h).
#pragma once

// What a reader hands on: whether it read a case, and whether a plain run
// refuses it, which only --fit lets through: a key of it leaves 32 bits
// when shifted, or it holds more than CAP pairs.
struct case_read {
	bool read, fit_only;
};

// Reads a case into the tables: its count, then its pairs, each key shifted
// as it is read. Nothing is read at the count of 0, or at the end of an
// input that holds no integer. A key that leaves 32 bits when shifted ends
// the run, and so does a case longer than CAP, but with FIT; a case longer
// than NMAX always. The slots of a longer case take the outputs of its
// first CAP pairs.
static case_read read_case(bool fit);

// Reads the rest of the input as one case with --table: a pair a line, its
// key and its output separated by blanks or tabs, or by one comma or
// semicolon with blanks around it; blank lines are passed over, and so is a
// first line that starts with no number, a header. The pairs go where
// read_case puts them; a case of more than CAP pairs needs FIT, and of more
// than NMAX ends the run, at the first pair past them.
static case_read read_table(bool fit);
