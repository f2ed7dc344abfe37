// mapgen: read cases of key/output pairs from standard input and write, for
// each case, a program for a small stack machine that maps the keys of the
// case to their outputs.
//
// main is one loop of two stages: a reader puts a case into the case table,
// and write_program decides its program and writes it once. Each mode is a
// straight path along the data, through one room each:
//
//   reader    read_cases.cpp, the counted form; read_table.cpp, --table;
//             both through the one integer scanner (scanner.h), over the
//             input of io.cpp, with the messages of diagnostics.cpp
//   case      here: the case table, the step registers and the plain steps
//   choice    choice.cpp: the plain program, or where --fit must, or --short
//             can, one of fit.cpp or short.cpp (both on the label stages of
//             stages.cpp, built as units through builder.h); with --check,
//             the verdict of check.cpp
//   writer    writer.cpp, into the output buffers of io.cpp
//
// The command line is options.cpp's. Mutable state lives here (the case)
// and in io.cpp (the buffers) alone: every other room passes values.
//
// The rooms along the path are compiled with this file, as one unit (they
// are included at its end): what they share with each other is static, so
// that the compiler inlines a case's whole path, reader, steps and writer,
// into one loop, as it would a single file. fit.cpp, short.cpp, stages.cpp
// and check.cpp are units of their own, called a case at a time.

// Offsets of 64 bits on every target, so that a file of 2 GiB or more on
// standard input is no failure on a 32-bit machine either.
#define _FILE_OFFSET_BITS 64

#include "case.h"
#include "choice.h"
#include "diagnostics.h"
#include "io.h"
#include "options.h"
#include "read.h"
#include "sort.h"

enum {
	RANKMIN = 8, // pairs from which a case is ranked rather than scanned
};

// The case table, the step registers, the steps and the case as read
// (case.h): zero at process start, never cleared, so that what a case
// leaves is there when the next starts.
int n, a[CAP], b[CAP];
int mx, indexx, diff;
step steps[CAP];
case_as_read as_read;

// The scan: the largest value above -1 in slots 0 to n-1 of a and the lowest
// slot holding it, into mx and indexx; with no value above -1, mx is -1 and
// indexx stays. One pass without a branch on the values, which short cases
// would mispredict; kept rolled, as Clang turns the selects of an unrolled
// pass into branches.
static void scan(void)
{
	int m = -1, at = indexx;
#pragma GCC unroll 1
	for (int i = 0; i < n; i++) {
		int v = a[i];
		at = v > m ? i : at;
		m = v > m ? v : m;
	}
	mx = m;
	indexx = at;
}

// The case's slots by their values in a, largest first and equal values by
// slot.
struct ranking {
	int order[CAP];
};
static ranking rank_slots(void)
{
	ranking r;
	uint64_t by[CAP];
	for (int i = 0; i < n; i++)
		by[i] = largest_first_key(a[i], i);
	sort_keys(by, n);
	for (int i = 0; i < n; i++)
		r.order[i] = slot_of(by[i]);
	return r;
}

// Step S of the case, once chosen (into mx and indexx): its multiplier,
// then its slot takes its output. False where the multiplier leaves 32
// bits, which ends the run, but with FIT. A slot keeps a == b once chosen,
// so only a slot of this case, on its first choice, can overflow here.
static inline bool take_step(int s, bool fit)
{
	if (__builtin_sub_overflow(a[indexx], b[indexx], &diff)) [[unlikely]] {
		if (!fit)
			refuse_multiplier(indexx);
		return false;
	}
	a[indexx] = b[indexx];
	steps[s] = {mx, diff, indexx};
	return true;
}

// What make_steps gives where a multiplier leaves 32 bits: the steps made
// are dropped, and indexx is FOUND, as the case found it.
static bool drop_steps(int found)
{
	indexx = found;
	return false;
}

// A case of RANKMIN pairs or more is ranked once, and walked: while the
// values in a are the keys of order[next] on and the outputs of the slots
// chosen before, of which top is the largest (the lowest slot on a tie; -1
// while none is chosen), the largest value is the next key or the output
// in top, so two slots are compared instead of n. A step that finds nothing
// above -1 works on an older slot, which may change any value of the case,
// so from there on every step scans. (A step consumes a key or takes top
// again, so next stays below n.)
bool make_steps(bool fit)
{
	const int found = indexx;
	int s = 0;
	if (n >= RANKMIN) {
		const ranking r = rank_slots();
		for (int next = 0, top = -1; s < n; s++) {
			int k = r.order[next];
			bool again = top >= 0 && (a[top] > a[k] || (a[top] == a[k] && top < k));
			int c = again ? top : k;
			if (a[c] <= -1)
				break;
			mx = a[c];
			indexx = c;
			if (!again) {
				next++;
				if (top < 0 || b[k] > b[top] || (b[k] == b[top] && k < top))
					top = k;
			}
			if (!take_step(s, fit))
				return drop_steps(found);
		}
	}
	for (; s < n; s++) {
		scan();
		if (!take_step(s, fit))
			return drop_steps(found);
	}
	return true;
}

int main(int argc, char **argv)
{
	const options opt = read_options(argc, argv);
	bool wrong = false;
	for (case_read c; (c = opt.table ? read_table(opt.fit) : read_case(opt.fit)).read;) {
		const verdict v = write_program(opt, c.fit_only);
		if (v.pair >= 0) {
			report(v);
			wrong = true;
		}
	}
	// The programs go out first: a failed seek must not lose them.
	flush_out();
	give_back_input();
	close_out();
	return wrong ? 3 : 0;
}

// The rooms along the path (see the top of the file).
#include "choice.cpp"
#include "diagnostics.cpp"
#include "io.cpp"
#include "options.cpp"
#include "read_cases.cpp"
#include "read_table.cpp"
#include "writer.cpp"
