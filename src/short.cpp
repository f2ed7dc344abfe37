// mapgen --short: for each case, the shortest right program of those built
// here, where it is shorter than the one --fit writes. Nothing here reads
// or writes; every table is a value. A program has no
// branches, so its length is what a lookup costs; --fit pays a block of six
// lines a key, and tables with structure need far fewer.
//
// Global forms, on the keys (each key's first pair):
//   identity     every output its key: no unit, "END" alone
//   constant     every output y: MUL 0, and ADD y but where y is 0
//   x + c        ADD c; where c leaves 32 bits, all keys lie on one side of
//                0, and 2^31 goes first (as the shift of fit.cpp does), so
//                that x + 2^31 or x - 2^31 stays within 32 bits
//   a * x + b    MUL a, ADD b (none where b is 0), a not 0 or 1: a * x is
//                monotone in x, so it is within 32 bits for every key where
//                it is at the least and the largest
//
// The rest work on labels (stages.h): a stage of a general program turns
// each key into a label, the same on both machines, from the least label
// W >= 1 up, keys with other outputs into other labels.
//
// Block lemma. A STEP l c (DUP, NUM l, DIV, NUM c, MUL, SUB) on a value v
// from 0 up to 2l - 1 leaves v below l and v - c from l up: the quotient is
// 0 or 1, of a dividend from 0 up, on both machines. COLLAPSE l e 1 (DUP,
// NUM l, DIV, NUM e, MUL, NUM 1, ADD, DIV) on such a v divides it by 1
// below l and by D = e + 1 from l up to 2l - 1: where c * D <= l <= h <
// (c + 1) * D, every v of [l, h] becomes c, and every v below l stays.
// Each holds three values on the stack at most.
//
// Peel lemma. Cut the labels, ascending, into segments, each with its least
// label l and largest h below 2l, and give every segment a block, run from
// the highest segment down, that parks its labels in [0, W). Before the
// block of a segment, the segments above it are parked below W <= l, its
// own labels lie in [l, h], and those below it in [W, l): so only its own
// move, on both machines, and every dividend is 0 or more. (A lowest
// segment that gets no block may reach past 2l: nothing divides it by
// more than its own labels.)
//
// Hybrid, on the shift stage's labels. Segments of two kinds: affine,
// where y - label is one e for the whole segment, a STEP that lowers each
// label by T - e, parking it at y - T (as 0 <= y - T < W <= l, T - e lies
// in (0, l], a 32-bit number); and constant, where y is one output, a
// COLLAPSE that parks it at c = y - T, with D = h + 1 where c is 0 (h below
// INT_MAX) and floor(l / c) where not (it serves where (c + 1) * D > h).
// Then ADD T, T the least output, so every parked value, from 0 up, must be
// below W. Or the lowest segment, of labels whose y - label is one e from
// the least label up, stays where it is, and T is e where that is a 32-bit
// number: its labels become their outputs with the rest. A segment that
// serves keeps serving as it loses labels at its low end (l rises, h does
// not), so the fewest lines for the labels from i on never rise with i,
// and the longest segment of each kind from i is the one to take: the cut
// is found in one pass from the top down. Length: the prologue, 6 a
// segment of the first kind and 8 of the second, 2 for ADD T but where T
// is 0, and "END".
//
// Windows, on the shift stage's labels and on the residue stage's.
// Segments are runs of one output (and h < 2l), and each parks its labels
// in the window [w * L, w * L + L) of its output's code w, L the widest
// segment's width (h - l + 1), with a STEP that moves l to w * L; with all
// windows below W, DIV L then leaves the code on both machines (of a value
// from 0 up). The tail turns codes into outputs: where the outputs are
// o + g * w for one o and g (g the greatest common divisor of their
// distances from the least, o) and span at most INT_MAX, so that g and
// g * w are 32-bit numbers, MUL g and ADD o (each but where it does
// nothing); else codes 0 to m - 1 by rank, and --fit's program for the
// case that maps code w to the w-th output, right on the values 0 to m - 1
// as on any keys. Length: the prologue, 6 a segment, 2 for DIV L but where
// L is 1, the tail and "END".
//
// Stages: the shift stage where the keys spread less than INT_MAX (its
// labels keep the keys' order, so ranges of keys stay runs), and the
// residue stage always (labels from 2^31 - P up, all within twice the
// least, in no order the keys had), with the modulus of the first TRIES
// that gives the fewest runs of one output.
//
// Chooser: the shortest of every construction that serves; on a tie the
// one found first, in the order above, and a program only where it is
// shorter than --fit's, so --short is never longer than --fit and on a tie
// is --fit.
#include "short.h"

#include "fit.h"
#include "stages.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>

namespace
{

// Moduli of the residue stage weighed for the fewest runs of one output.
constexpr int TRIES = 32;

// A stage as the constructions here take it: the units that make its labels
// from a key, and each label, ascending, with the output of the first pair of
// its keys (stages.h).
struct stage {
	int len;
	unit prologue[4];
	int count;
	int label[NMAX], out[NMAX];
};

// The shift stage of the distinct keys K, which adds INT_MAX less the
// largest key (nothing where that is 0): false where the keys spread over
// INT_MAX or more.
bool shift_stage(const distinct_keys &k, stage &l)
{
	const int64_t s = (int64_t)INT_MAX - k.key[k.count - 1];
	if ((int64_t)k.key[k.count - 1] - k.key[0] >= INT_MAX)
		return false;
	builder b{l.prologue, 0, 0};
	if (s != 0)
		add_shift(b, s);
	l.len = b.len;
	l.count = k.count;
	for (int i = 0; i < k.count; i++)
		l.label[i] = number(k.key[i] + s), l.out[i] = k.out[i];
	return true;
}

// The residue stage for a case of N pairs, with the modulus of the first
// TRIES that --fit would try (the first serves --fit) that gives the fewest
// runs of labels with one output, the first on a tie.
void residue_stage(int n, const distinct_keys &k, stage &l, int tries)
{
	auto runs = [](const stage_labels &ls) {
		int count = 1;
		for (int i = 1; i < ls.count; i++)
			count += ls.out[i] != ls.out[i - 1];
		return count;
	};
	// Each try is made in place, and copied only where it does better.
	residues r = find_residues(n, k);
	stage_labels ls = residue_labels(r);
	int64_t p = r.p;
	for (int t = 1, fewest = runs(ls); t < tries && fewest > 1; t++) {
		const residues next = find_residues(n, k, p);
		const stage_labels more = residue_labels(next);
		p = next.p;
		if (runs(more) < fewest)
			fewest = runs(more), r = next, ls = more;
	}
	builder b{l.prologue, 0, 0};
	add_residue_prologue(b, r);
	l.len = b.len;
	l.count = ls.count;
	for (int i = 0; i < ls.count; i++)
		l.label[i] = ls.label[ls.count - 1 - i], l.out[i] = ls.out[ls.count - 1 - i];
}

bool fits(int64_t v)
{
	return v >= INT_MIN && v <= INT_MAX;
}

// The global forms of the keys K, into P; false where none serves.
bool add_global(builder &p, const distinct_keys &k)
{
	const int last = k.count - 1;
	const int64_t c = (int64_t)k.out[0] - k.key[0];
	bool shifted = true;
	for (int i = 1; i <= last && shifted; i++)
		shifted = (int64_t)k.out[i] - k.key[i] == c;
	if (shifted) {
		if (c < INT_MIN) // every key from 0 up
			p.add(unit::ADD, INT_MIN), p.add(unit::ADD, c + TWO31);
		else if (c != 0) // above INT_MAX (every key below 0), 2^31 first
			add_shift(p, c);
		return true;
	}
	if (std::all_of(k.out, k.out + k.count, [&](int y) { return y == k.out[0]; })) {
		add_constant(p, k.out[0]);
		return true;
	}
	const int64_t dx = (int64_t)k.key[1] - k.key[0], dy = (int64_t)k.out[1] - k.out[0];
	if (dy % dx != 0)
		return false;
	const int64_t a = dy / dx, b = k.out[0] - a * k.key[0];
	if (a == 0 || a == 1 || !fits(a) || !fits(b) || !fits(a * k.key[0]) ||
	    !fits(a * k.key[last]))
		return false;
	for (int i = 2; i <= last; i++)
		if (a * k.key[i] + b != k.out[i])
			return false;
	p.add(unit::MUL, a);
	if (b != 0)
		p.add(unit::ADD, b);
	return true;
}

// For each label from I on, where the run of labels that share F(label)
// ends: the first label past it.
template <class F> void runs(const stage &l, int *end, F f)
{
	for (int i = l.count - 1; i >= 0; i--)
		end[i] = i + 1 < l.count && f(i) == f(i + 1) ? end[i + 1] : i + 1;
}

// For each label from I on, the first label from twice it up.
void twice(const stage &l, int *end)
{
	for (int i = 0, j = 0; i < l.count; i++) {
		j = std::max(j, i + 1);
		while (j < l.count && l.label[j] < 2 * (int64_t)l.label[i])
			j++;
		end[i] = j;
	}
}

// The hybrid of the labels L, into P: with FREE, the lowest segment stays.
// False where it does not serve.
bool add_hybrid(builder &p, const stage &l, bool free)
{
	const int count = l.count;
	const int64_t w = l.label[0];
	auto e = [&](int i) { return (int64_t)l.out[i] - l.label[i]; };
	static_assert(NMAX < INT_MAX / 8, "a cut's lines");
	struct tables {
		int same_e[NMAX], same_y[NMAX], doubled[NMAX], best[NMAX + 1], next[NMAX];
		bool collapse[NMAX];
	};
	tables t;
	runs(l, t.same_e, e);
	runs(l, t.same_y, [&](int i) { return l.out[i]; });
	twice(l, t.doubled);
	int from = 0;
	int64_t least = *std::min_element(l.out, l.out + count);
	if (free)
		from = t.same_e[0], least = e(0);
	if (!fits(least))
		return false;
	for (int i = from; i < count; i++)
		if (l.out[i] - least < 0 || l.out[i] - least >= w)
			return false;
	t.best[count] = 0;
	for (int i = count - 1; i >= from; i--) {
		const int affine = std::min(t.same_e[i], t.doubled[i]);
		int constant = std::min(t.same_y[i], t.doubled[i]);
		const int64_t c = l.out[i] - least, d = c == 0 ? 0 : l.label[i] / c;
		// The labels below (c + 1) * D; where c is 0, D = h + 1, which
		// leaves 32 bits where h is INT_MAX.
		constant = (int)(std::lower_bound(l.label + i, l.label + constant,
						  c > 0 ? (c + 1) * d : (int64_t)INT_MAX) -
				 l.label);
		t.collapse[i] = constant > i && 8 + t.best[constant] < 6 + t.best[affine];
		t.next[i] = t.collapse[i] ? constant : affine;
		t.best[i] = (t.collapse[i] ? 8 : 6) + t.best[t.next[i]];
	}
	// The blocks, from the highest segment down.
	int cut[NMAX], cuts = 0;
	for (int i = from; i < count; i = t.next[i])
		cut[cuts++] = i;
	while (cuts-- > 0) {
		const int i = cut[cuts], h = t.next[i] - 1;
		const int64_t c = l.out[i] - least;
		if (t.collapse[i])
			p.add(unit::COLLAPSE, l.label[i], c == 0 ? l.label[h] : l.label[i] / c - 1,
			      1);
		else
			p.add(unit::STEP, l.label[i], least - e(i));
	}
	if (least != 0)
		p.add(unit::ADD, least);
	return true;
}

// The windows of the labels L, into P; false where they do not serve.
bool add_windows(builder &p, const stage &l)
{
	const int count = l.count;
	const int64_t w = l.label[0];
	int same_y[NMAX], doubled[NMAX];
	runs(l, same_y, [&](int i) { return l.out[i]; });
	twice(l, doubled);
	int cut[NMAX], cuts = 0;
	int64_t width = 1;
	for (int i = 0; i < count; i = std::min(same_y[i], doubled[i])) {
		cut[cuts++] = i;
		width = std::max<int64_t>(width, l.label[std::min(same_y[i], doubled[i]) - 1] -
							 l.label[i] + 1);
	}
	// The outputs, sorted, each once; codes by rank, or by distance.
	int o[NMAX];
	std::copy(l.out, l.out + count, o);
	std::sort(o, o + count);
	const int m = (int)(std::unique(o, o + count) - o);
	int64_t g = 0;
	for (int i = 1; i < m; i++)
		g = std::gcd(g, (int64_t)o[i] - o[0]);
	const int64_t span = (int64_t)o[m - 1] - o[0];
	const bool spaced = m > 1 && span <= INT_MAX && (span / g + 1) * width <= w;
	// The tail that maps codes by rank, where the codes by distance do not
	// serve. (Where they do, theirs has 4 lines at most, and --fit's
	// program for two codes or more has more.)
	const int by_distance = spaced ? (g != 1) * 2 + (o[0] != 0) * 2 : INT_MAX;
	units tail;
	tail.len = 0;
	int by_rank = INT_MAX;
	if (!spaced && m * width <= w) {
		int code[NMAX];
		std::iota(code, code + m, 0);
		tail = fit_program(m, code, o, measure_case(m, code, o));
		by_rank = 0;
		for (int i = 0; i < tail.len; i++)
			by_rank += unit_lines(tail.u[i].op);
	}
	if (by_rank == INT_MAX && by_distance == INT_MAX)
		return false;
	const bool rank = by_rank < by_distance;
	while (cuts-- > 0) {
		const int i = cut[cuts];
		const int64_t code = rank ? std::lower_bound(o, o + m, l.out[i]) - o
					  : ((int64_t)l.out[i] - o[0]) / g;
		p.add(unit::STEP, l.label[i], l.label[i] - code * width);
	}
	if (width > 1)
		p.add(unit::DIV, width);
	if (rank) {
		for (int i = 0; i < tail.len; i++)
			p.add(tail.u[i]);
	} else {
		if (g != 1)
			p.add(unit::MUL, g);
		if (o[0] != 0)
			p.add(unit::ADD, o[0]);
	}
	return true;
}

// The program for a stage's labels L: its prologue, then ADD's units.
template <class Add> bool add_staged(builder &p, const stage &l, Add add)
{
	for (int i = 0; i < l.len; i++)
		p.add(l.prologue[i]);
	return add(p);
}

} // namespace

bool short_program(int n, const int *key, const int *out, int lines, units &p)
{
	const distinct_keys k = distinct(n, key, out);
	stage shift, residue;
	const bool shifts = shift_stage(k, shift);
	residue_stage(n, k, residue, TRIES);
	bool found = false;
	// Builds a candidate where it serves and is shorter than the best so far.
	auto weigh = [&](auto build) {
		builder count{nullptr, 0, 0};
		if (!build(count) || count.lines + 1 >= lines || count.len > UNITMAX)
			return;
		builder b{p.u, 0, 0};
		build(b);
		p.len = b.len;
		lines = count.lines + 1;
		found = true;
	};
	weigh([&](builder &b) { return add_global(b, k); });
	for (bool free : {false, true}) {
		if (shifts)
			weigh([&](builder &b) {
				return add_staged(b, shift, [&](builder &c) {
					return add_hybrid(c, shift, free);
				});
			});
	}
	if (shifts)
		weigh([&](builder &b) {
			return add_staged(b, shift,
					  [&](builder &c) { return add_windows(c, shift); });
		});
	weigh([&](builder &b) {
		return add_staged(b, residue, [&](builder &c) { return add_windows(c, residue); });
	});
	return found;
}
