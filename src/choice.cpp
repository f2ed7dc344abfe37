// The choice of a case's program (choice.h). The plain program, of the steps
// as the scan chooses them, is written but with --fit where it maps a key
// wrong or a plain run refuses the case (a key that leaves 32 bits when
// shifted, or a multiplier that does, or more than CAP pairs), which gets a
// program of --fit in its place. With --short, which is --fit in all but
// this, a program of --short takes the place of the one --fit writes where
// it is shorter. Nothing of the case is written before its program is
// decided, so a run that a plain case ends leaves nothing of it behind.
#include "choice.h"

#include "case.h"
#include "check.h"
#include "diagnostics.h"
#include "fit.h"
#include "short.h"
#include "writer.h"

#include <algorithm>

// Writes U, a program of --fit or --short for the case; with CHECK, judges
// it.
static void write_built(bool check, const units &u, verdict &v)
{
	put_units(u);
	v.built = true;
	if (check)
		v.pair = check_units(n, as_read.key, case_outputs(), u, v.why, sizeof v.why);
}

// The lines of the program U, "END" included.
static int program_lines(const units &u)
{
	int lines = 1;
	for (int i = 0; i < u.len; i++)
		lines += unit_lines(u.u[i].op);
	return lines;
}

// Writes the fitted or general program of the case, whose measure is M, in
// place of a plain program that is wrong or refused, or with SHORTEST a
// shorter program of --short where there is one; with CHECK, judges it.
[[gnu::noinline]] static void write_fit_or_short(bool check, bool shortest, const measure &m,
						 verdict &v)
{
	const units u = fit_program(n, as_read.key, case_outputs(), m);
	units s;
	write_built(check,
		    shortest && short_program(n, as_read.key, case_outputs(), program_lines(u), s)
			    ? s
			    : u,
		    v);
}

// Writes the program of --short for the case in place of its right plain
// program, where it has one shorter than that; false where not.
[[gnu::noinline]] static bool write_short(bool check, verdict &v)
{
	units s;
	const int plain = unit_lines(unit::ADD) + n * unit_lines(unit::STEP) + 1;
	if (!short_program(n, as_read.key, b, plain, s))
		return false;
	write_built(check, s, v);
	return true;
}

// A refused case gets no steps: its slots take their outputs, as a right
// program leaves them, and indexx stays as the case found it; one whose
// steps map a key wrong leaves them as its steps did. The tables go as with
// --fit under --short.
verdict write_program(const options &opt, bool fit_only)
{
	verdict v;
	v.pair = -1, v.built = false;
	if (out.len > OUTSPAN)
		flush_out();
	// With --fit or --check, a case with pairs is measured: one that keeps
	// the rule has a right program, and the checker judges the others.
	const bool judged = (opt.fit || opt.check) && n > 0;
	const measure m = judged ? measure_case(n, as_read.key, case_outputs()) : measure{};
	const bool stepped = !fit_only && make_steps(opt.fit);
	if (stepped && judged && !m.keeps_rule)
		v.pair = check_program(n, as_read.key, b, steps, opt.fit ? nullptr : v.why,
				       opt.fit ? 0 : sizeof v.why);
	if (stepped && (!opt.fit || v.pair < 0)) {
		if (!(opt.shortest && n > 0 && write_short(opt.check, v)))
			put_plain(steps, n);
		return v;
	}
	// A case a plain run refuses leaves its slots as a right program would;
	// one whose steps map a key wrong, as its steps left them.
	if (!stepped)
		for (int i = 0; i < std::min<int>(n, CAP); i++)
			a[i] = b[i];
	v.pair = -1;
	write_fit_or_short(opt.check, opt.shortest, m, v);
	return v;
}

// (A pair past CAP, of which no place is kept, is placed at its case's
// count, or a table's first pair.)
void report(const verdict &v)
{
	const int p = v.pair;
	const uint64_t c = as_read.number & 1;
	if (v.built)
		message(AT
			"case %llu, pair %d: %s; the program that --fit wrote is wrong: a fault in "
			"mapgen",
			(unsigned long long)(p < CAP ? as_read.line[p] : as_read.countline[c]),
			(unsigned long long)(p < CAP ? as_read.col[p] : as_read.countcol[c]),
			(unsigned long long)as_read.number, p + 1, v.why);
	else
		message(AT "case %llu, pair %d: %s; " RUN_FIT, (unsigned long long)as_read.line[p],
			(unsigned long long)as_read.col[p], (unsigned long long)as_read.number,
			p + 1, v.why);
}
