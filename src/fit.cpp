// mapgen --fit: a right program for every case, built as units (units.h),
// which the writer turns into text and the checker can run. Nothing here
// reads or writes; every table is a value.
//
// The fitted program keeps the plain program's shape. Where the keys'
// spread plus the outputs' spread is below INT_MAX, a prologue adds a key
// shift S, one step a pair, largest key first (the lowest slot among
// equals), divides by its shifted key k and multiplies by k - r, r its
// output raised by an offset C, and an epilogue takes C off again. C is the
// offset nearest 0 that leaves every raised output at 0 or more (it lowers
// them only where outputs near INT_MAX leave the keys no room), and S the
// shift nearest SHIFT that then puts every shifted key above every raised
// output and at most at INT_MAX. Each step then divides a value from 0 up by
// a divisor above it, quotient 0, but at the step of the key's first pair,
// where the quotient is 1 and the value becomes the raised output.
//
// The general program serves every other case, in three parts.
//
// Labels: a stage turns each key into a label from W >= 1 up, the same on
// both machines, keys with other outputs into other labels: the shift
// stage where the keys spread less than INT_MAX, the residue stage always
// (stages.cpp says how, and why W >= 1431655767 there).
//
// Peel. One step a label, largest first, divides by the label l and
// multiplies by l - a, so that the label becomes a value a, parked, from 0
// up and below W, the smallest label; every dividend is 0 or more, its
// quotient 0 but at its own step, so both machines agree.
//
// Decoder. The outputs, sorted and without repeats, are o[0] < ... <
// o[m-1]; output o[i] is parked at w[i] - w[0], and ADD w[0] turns it into
// w[i], its place in the work layout. Where the outputs span less than W, w
// is o and that is all. Else gaps between neighbouring outputs are squeezed,
// the widest first (the lower first among equals), as few as make the layout
// span less than W; blocks then open them again. An output is high from 2
// up, low from -3 down, middle between. A middle output stays where it is.
// A high output above a squeezed gap goes to 2 if it is the lowest high
// output, else right above the output below it, and one above an open gap
// keeps its distance to the output below it (the lowest, its own place);
// low outputs likewise downwards from -3. For each squeezed gap whose upper
// output is high, ABOVE t adds what its upper output still lacks, t being
// its place; they run from the highest gap down, so that each finds at or
// above t just the outputs above its gap. For each squeezed gap whose lower
// output is low, BELOW u takes off what its lower output has too much, u
// being its place, from the lowest gap up. A gap from a low to a high
// output gets both. High values only rise, from at least 2 to their output,
// low ones only fall, from at most -3, so every value stays within 32 bits.
//
// ABOVE t, t >= 2, with Q = ceil(2^31 / t) <= 2^30: q = v / t lies in
// [-Q, Q - 1] on both machines, q + Q in [0, 2Q - 1], and (q + Q) / (Q + 1),
// a quotient of a value from 0 up, is 1 just where q >= 1, that is where
// v >= t, on both. BELOW u, u <= -3, with Q = ceil(2^31 / -u): q = v / u
// lies in [-Q, Q], q + Q in [0, 2Q], and the quotient by Q + 1 is 1 just
// where v <= u.
//
// Length. A squeezed gap takes 1 in the layout, but for the one below the
// lowest high output and the one above the highest low output, 5 at most;
// each gap gives one block, the one from low to high two. With the residue
// stage and a case of up to CAP pairs, W > 2^31 - 135743, and the
// floor((m - 1) / 2) + 1 widest of the m - 1 gaps always suffice: the
// others add up to at most half of the outputs' span less 1 / (2(m - 1)) of
// it, below 2127961070. So a general program has at most 16 + 6n + 2 + 10 *
// (floor((n - 1) / 2) + 2) + 1 <= 11n + 34 lines, and 6n + 19 where the
// outputs span less than W. For a longer case, W >= 1431655767 and the
// k = floor(2(m - 1) / 3) + 1 widest gaps suffice: the others add up to at
// most (2^32 - 1)(1/3 - 1/(3(m - 1))) <= 1431482294 for m - 1 <= NMAX - 1,
// and with what the squeezed gaps take (k, and 8 more for the two of up to
// 5, and 3 for the gaps between middle outputs), below W. So such a program has
// at most 6n + 39 + 10 * floor(2(n - 1) / 3) lines, and 6n + 19 where the
// outputs span less than 1431655767. Of the two stages, the one with the
// shorter program is written, the shift stage on a tie.
//
// All outputs equal: MUL 0, then ADD y where y is not 0.
#include "fit.h"

#include "sort.h"
#include "stages.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// Fills BY with the N slots of KEY, largest key first and equal keys by
// slot, the order of the plain program's steps: slot i is the low 32 bits
// of its entry, its key the high ones.
void sort_largest_first(uint64_t *by, int n, const int *key)
{
	for (int i = 0; i < n; i++)
		by[i] = largest_first_key(key[i], i);
	sort_keys(by, n);
}

// The fitted program, where one fits; see the top of the file.
bool add_fitted(builder &p, int n, const int *key, const int *out, const measure &m)
{
	// The largest C that leaves room for S: klo + S > ohi + C and khi + S <= INT_MAX.
	int64_t chi = (int64_t)INT_MAX - 1 - ((int64_t)m.khi - m.klo) - m.ohi;
	if (chi < -(int64_t)m.olo)
		return false;
	int64_t c = std::clamp<int64_t>(0, -(int64_t)m.olo, chi);
	int64_t s = std::clamp<int64_t>(SHIFT, m.ohi + c + 1 - m.klo, (int64_t)INT_MAX - m.khi);
	add_shift(p, s);
	uint64_t by[NMAX];
	sort_largest_first(by, n, key);
	for (int t = 0; t < n; t++) {
		int j = slot_of(by[t]);
		int64_t k = key[j] + s, r = out[j] + c;
		p.add(unit::STEP, k, k - r);
	}
	if (c > INT_MAX)
		p.add(unit::ADD, INT_MIN);
	else if (c != 0)
		p.add(unit::SUB, c);
	return true;
}

bool high(int64_t v)
{
	return v >= 2;
}

bool low(int64_t v)
{
	return v <= -3;
}

// The outputs of the case's keys, each key's first pair's, as the decoder
// sees them: their range, and only where a layout needs them, sorted without
// repeats, with their gaps by width; gap j lies between o[j] and o[j + 1].
struct decoder_outputs {
	int64_t lo, hi;
	int len;
	const int *of; // one a residue of the keys, unsorted
	int m;         // 0 until sorted
	int64_t o[NMAX];
	int rank[NMAX];     // of each of OF in o
	int by_width[NMAX]; // widest first, the lower first among equals
};

decoder_outputs outputs_of(const int *of, int len)
{
	decoder_outputs os;
	os.of = of, os.len = len, os.m = 0;
	os.lo = os.hi = of[0];
	for (int i = 1; i < len; i++) {
		os.lo = std::min<int64_t>(os.lo, of[i]);
		os.hi = std::max<int64_t>(os.hi, of[i]);
	}
	return os;
}

// Sort keys hold a slot, or the place of a value among a case's, in their

void sort_outputs(decoder_outputs &os)
{
	if (os.m > 0)
		return;
	static_assert(32 + SLOT_BITS <= 64, "an output and where it is in a sort key");
	uint64_t by[NMAX];
	for (int i = 0; i < os.len; i++)
		by[i] = (uint64_t)biased(os.of[i]) << SLOT_BITS | (uint64_t)i;
	sort_keys(by, os.len);
	os.m = 0;
	for (int i = 0; i < os.len; i++) {
		if (i == 0 || by[i] >> SLOT_BITS != by[i - 1] >> SLOT_BITS)
			os.o[os.m++] = (int)(uint32_t)(by[i] >> SLOT_BITS ^ 0x80000000u);
		os.rank[by[i] & SLOT_MASK] = os.m - 1;
	}
	// Each gap's width, widest first, then the gap. The width goes in as a
	// float's exponent and mantissa do, the exponent first, which keeps
	// its order and spreads it over sort_keys's buckets: most gaps between
	// outputs spread evenly are narrow.
	static_assert(6 + 32 + SLOT_BITS <= 64, "a gap's width and the gap in a sort key");
	uint64_t gaps[NMAX];
	for (int j = 0; j + 1 < os.m; j++) {
		uint32_t w = (uint32_t)(os.o[j + 1] - os.o[j]);
		unsigned e = (unsigned)std::bit_width(w);
		gaps[j] = (uint64_t)(32 - e) << (32 + SLOT_BITS) |
			  (uint64_t)(uint32_t) ~(w << (32 - e)) << SLOT_BITS | (uint64_t)j;
	}
	sort_keys(gaps, os.m - 1);
	for (int j = 0; j + 1 < os.m; j++)
		os.by_width[j] = (int)(gaps[j] & SLOT_MASK);
}

// What gap J takes in the work layout once squeezed (see the top of the file).
int64_t squeezed_width(const decoder_outputs &os, int j)
{
	int64_t lo = os.o[j], hi = os.o[j + 1];
	if (high(lo) || low(hi))
		return 1;
	if (low(lo) && high(hi))
		return 5; // from -3 to 2
	if (high(hi))
		return 2 - lo;
	if (low(lo))
		return hi + 3;
	return hi - lo; // between two middle outputs: nothing to gain
}

// Where the decoder puts the outputs: w[i], the place of o[i] in the work
// layout, where gaps are squeezed; else each output at its own place.
struct layout {
	bool squeezing;
	bool squeezed[NMAX - 1]; // of each gap
	int64_t w[NMAX];
};

// Lays out the outputs below W, squeezing the fewest widest gaps that make
// them span less than W: none where they do already. False where even every
// gap squeezed leaves too little room.
bool lay_out(layout &l, decoder_outputs &os, int64_t w)
{
	l.squeezing = os.hi - os.lo >= w;
	if (!l.squeezing)
		return true;
	sort_outputs(os);
	int64_t span = os.hi - os.lo;
	std::fill(l.squeezed, l.squeezed + os.m - 1, false);
	for (int k = 0; k < os.m - 1 && span >= w; k++) {
		int j = os.by_width[k];
		l.squeezed[j] = true;
		span -= os.o[j + 1] - os.o[j] - squeezed_width(os, j);
	}
	if (span >= w)
		return false;
	for (int i = 0; i < os.m; i++)
		l.w[i] = os.o[i];
	for (int i = 1; i < os.m; i++) // up from the middle
		if (high(os.o[i]) && l.squeezed[i - 1])
			l.w[i] = high(os.o[i - 1]) ? l.w[i - 1] + 1 : 2;
		else if (high(os.o[i]) && high(os.o[i - 1]))
			l.w[i] = l.w[i - 1] + (os.o[i] - os.o[i - 1]);
	for (int i = os.m - 2; i >= 0; i--) // down from the middle
		if (low(os.o[i]) && l.squeezed[i])
			l.w[i] = low(os.o[i + 1]) ? l.w[i + 1] - 1 : -3;
		else if (low(os.o[i]) && low(os.o[i + 1]))
			l.w[i] = l.w[i + 1] - (os.o[i + 1] - os.o[i]);
	return true;
}

// Appends the decoder of a laid-out case to P.
void add_decoder(builder &p, const layout &l, const decoder_outputs &os)
{
	int64_t first = l.squeezing ? l.w[0] : os.lo; // where ADD takes the smallest parked value
	if (first != 0)
		p.add(unit::ADD, first);
	if (!l.squeezing)
		return;
	auto block = [&](unit::kind op, int64_t at, int64_t by) {
		int64_t q = ceil_div(TWO31, at < 0 ? -at : at);
		if (by > 0)
			p.add(op, at, q, q + 1, by);
	};
	// What each output lacks of its place, or has too much: the sum of the
	// blocks on the gaps between it and the middle.
	auto lacks = [&](int i) { return high(os.o[i]) ? os.o[i] - l.w[i] : 0; };
	auto over = [&](int i) { return low(os.o[i]) ? l.w[i] - os.o[i] : 0; };
	for (int j = os.m - 2; j >= 0; j--)
		if (l.squeezed[j] && high(os.o[j + 1]))
			block(unit::ABOVE, l.w[j + 1], lacks(j + 1) - lacks(j));
	for (int j = 0; j + 1 < os.m; j++)
		if (l.squeezed[j] && low(os.o[j]))
			block(unit::BELOW, l.w[j], over(j) - over(j + 1));
}

// Where the decoder parks output V, the output of OF[FROM], or where FROM
// is -1, one found among the sorted outputs by halving, without a branch on
// the values, which would mispredict. V is one of them: the halving ends on
// its place.
int64_t parked(const layout &l, const decoder_outputs &os, int64_t v, int from)
{
	if (!l.squeezing)
		return v - os.lo;
	int at = 0;
	if (from >= 0)
		at = os.rank[from];
	else {
		for (int len = os.m; len > 1; len -= len / 2)
			at += (os.o[at + len / 2 - 1] < v) * (len / 2);
	}
	return l.w[at] - l.w[0];
}

// The peel: a step for each label, largest first, that parks it where the
// decoder wants its output.
void add_peel(builder &p, const stage_labels &ls, const layout &l, const decoder_outputs &os)
{
	for (int i = 0; i < ls.count; i++)
		p.add(unit::STEP, ls.label[i], ls.label[i] - parked(l, os, ls.out[i], ls.from[i]));
}

// The residue stage's labels, peel and decoder.
void add_residue_stage(builder &p, const residues &r, const stage_labels &ls, const layout &l,
		       const decoder_outputs &os)
{
	add_residue_prologue(p, r);
	add_peel(p, ls, l, os);
	add_decoder(p, l, os);
}

// The shift stage's labels, peel and decoder.
void add_shift_stage(builder &p, int64_t s, const stage_labels &ls, const layout &l,
		     const decoder_outputs &os)
{
	add_shift(p, s);
	add_peel(p, ls, l, os);
	add_decoder(p, l, os);
}

// The general program; see the top of the file.
void add_general(builder &p, int n, const int *key, const int *out, const measure &m)
{
	if (m.olo == m.ohi)
		return add_constant(p, m.olo);
	const distinct_keys k = distinct(n, key, out);
	const residues r = find_residues(n, k);
	decoder_outputs os = outputs_of(r.out, r.count);
	if (os.lo == os.hi) // the other outputs are those of keys given again
		return add_constant(p, os.lo);
	const stage_labels by_residue = residue_labels(r);
	layout lr;
	lay_out(lr, os, by_residue.label[r.count - 1]); // always room (see the top of the file)

	// The shift stage, where the keys' spread leaves the labels room above
	// a layout, and its program is no longer: each is first built as a
	// count of its lines.
	int64_t spread = (int64_t)m.khi - m.klo, s = (int64_t)INT_MAX - m.khi;
	layout ls;
	if (spread < INT_MAX && lay_out(ls, os, INT_MAX - spread)) {
		const stage_labels by_shift = shift_labels(k, s);
		builder shift{nullptr, 0, 0}, residue{nullptr, 0, 0};
		add_shift_stage(shift, s, by_shift, ls, os);
		add_residue_stage(residue, r, by_residue, lr, os);
		if (shift.lines <= residue.lines)
			return add_shift_stage(p, s, by_shift, ls, os);
	}
	add_residue_stage(p, r, by_residue, lr, os);
}

} // namespace

measure measure_case(int n, const int *key, const int *out)
{
	measure m{key[0], key[0], out[0], out[0], false};
	for (int i = 1; i < n; i++) {
		m.klo = std::min(m.klo, key[i]);
		m.khi = std::max(m.khi, key[i]);
		m.olo = std::min(m.olo, out[i]);
		m.ohi = std::max(m.ohi, out[i]);
	}
	m.keeps_rule = m.olo >= 0 && m.ohi < (int64_t)m.klo + SHIFT;
	return m;
}

units fit_program(int n, const int *key, const int *out, const measure &m)
{
	units p;
	builder b{p.u, 0, 0};
	if (!add_fitted(b, n, key, out, m))
		add_general(b, n, key, out, m);
	p.len = b.len;
	return p;
}

void not_32_bits(int64_t v)
{
	fprintf(stderr, "mapgen: a fault in mapgen: a number of a program, %lld, leaves 32 bits\n",
		(long long)v);
	abort();
}
