// The label stages of a general program (stages.h): each key of a case
// becomes a label, the same on both machines, and keys with other outputs
// get other labels. --fit peels the labels into its outputs (fit.cpp);
// --short parks them in windows (short.cpp). Nothing here reads or writes;
// every table is a value.
//
// Labels. Each key becomes a label from 0 up, the same on both machines,
// and keys with other outputs get other labels. The shift stage
// adds S = INT_MAX - (the largest key), where the keys' spread is below
// INT_MAX: the labels run from W = INT_MAX - spread up. The residue stage
// needs no room: with P a prime (below) under which any two keys with other
// outputs have other residues, D the least integer above P with
// P * ceil(2^31 / D) <= 2^31, and K = (D - P) * ceil(2^31 / D) + D - 1,
//   STEP D P     f = x - P * (x / D): |x / D| <= ceil(2^31 / D), so the
//                product stays within 32 bits; x = D * q + r with |r| < D
//                gives f = (D - P) * q + r, so |f| <= K; and f ≡ x (mod P)
//                on both machines, whose quotients differ by 1 at most
//   ADD K        f + K, from 0 to 2K
//   STEP P P     (f + K) mod P = (x + K) mod P, a quotient of a value from 0
//                up, the same on both machines
//   ADD 2^31-P   the label, from 2^31 - P up
// A prime P serves where 2K <= INT_MAX. D is max(P + 1, ceil(2^31 / c))
// with c = floor(2^31 / P), so from 2^31 / 3 up (c <= 2) K is 2^30 - 1 or
// more: no prime there serves; below, those that serve are the primes from
// 65537 to 536870912 and from 596523253 to 715827881, 34062770 of them, as
// a sieve counts. A prime above 2^16 fails only by dividing the difference
// of two keys with other outputs; such a difference is below 2^32 and so
// has one such factor at most, and a case of n pairs has n(n - 1) / 2
// differences at most. The search tries the primes that serve from 65537
// up, for a case of up to CAP pairs: of its 6105 differences, P is at most
// the 6106th prime from 65537, 135743, and K at most 278308. A longer case
// starts at 8n^2, where two random keys share a residue with a chance of
// 1 / (8n^2), so that the first prime serves with a chance of 15 in 16 or
// more, goes up to 715827881 and then on from 65537: with n up to NMAX =
// 8254, n(n - 1) / 2 = 34060131 is below 34062770, so some prime serves.
// (A case longer than that can be made that no such prime serves: that is
// what bounds NMAX, and it is the two steps of the stage, which need
// 3P <= 2^31, that bound the primes.) Then W = 2^31 - P >= 1431655767.
#include "stages.h"

#include "sort.h"

#include <algorithm>
#include <climits>
#include <type_traits>

namespace
{

// The residue of X modulo P, from 0 to P - 1. A constant P, as the first
// that the search tries, lets the compiler divide by multiplying.
template <class M> int64_t residue(int x, M p)
{
	int64_t r = x % p;
	return r < 0 ? r + p : r;
}

// The divisor D of the residue stage's first step for the modulus P: the
// least integer above P with P * ceil(2^31 / D) <= 2^31, that is with
// ceil(2^31 / D) <= floor(2^31 / P).
int64_t divisor_for(int64_t p)
{
	return std::max(p + 1, ceil_div(TWO31, TWO31 / p));
}

// The largest modulus that may serve: above it, floor(2^31 / P) is 2 or
// less, and K at least 2^30 - 1.
constexpr int64_t PMAX = TWO31 / 3;

} // namespace

// The first modulus from P up to PMAX, else from 65537 on, whose addend K
// leaves f + K, from 0 to 2K, within 32 bits (see the top of the file).
// Where D is above P + 1 it stays as P rises to D - 1, and K falls: so a
// modulus whose K is too large is passed over with the rest of its kind.
int64_t next_room(int64_t p)
{
	for (;;) {
		if (p > PMAX)
			p = 65537;
		int64_t d = divisor_for(p), c = ceil_div(TWO31, d);
		if ((d - p) * c + d - 1 <= INT_MAX / 2)
			return p;
		int64_t least = d - (INT_MAX / 2 + 1 - d) / c; // the least with room, if above p
		p = d > INT_MAX / 2 ? d : std::max(p + 1, least);
	}
}

namespace
{

// Whether the residues of the distinct keys K modulo P part every two keys
// with other outputs; if so, into R.
bool parts(residues &r, const distinct_keys &k, int64_t p)
{
	static_assert(30 + SLOT_BITS <= 64, "a residue and a key's place in a sort key");
	uint64_t by[NMAX];
	for (int j = 0; j < k.count; j++)
		by[j] = (uint64_t)(p == 65537
					   ? residue(k.key[j], std::integral_constant<int, 65537>())
					   : residue(k.key[j], p))
				<< SLOT_BITS |
			(uint64_t)j;
	sort_keys(by, k.count);
	r.count = 0;
	for (int t = 0; t < k.count; t++) {
		int j = (int)(by[t] & SLOT_MASK);
		if (t == 0 || by[t] >> SLOT_BITS != by[t - 1] >> SLOT_BITS) {
			r.res[r.count] = (int64_t)(by[t] >> SLOT_BITS);
			r.out[r.count++] = k.out[j];
		} else if (k.out[j] != r.out[r.count - 1]) { // another key of that residue
			return false;
		}
	}
	return true;
}

} // namespace

// The modulus for the distinct keys K of a case of N pairs: the first that
// serves and parts the keys, from the start (see the top of the file) up to
// PMAX, and then from 65537 on (or the first that does after AFTER, in that
// order). For a case of CAP pairs or fewer the search starts at 65537 and
// ends by 135743.
residues find_residues(int n, const distinct_keys &k, int64_t after)
{
	residues r;
	const int64_t start = n > CAP ? std::max<int64_t>(65537, 8 * (int64_t)n * n) : 65537;
	for (r.p = next_room(after > 0 ? after + 1 : start);; r.p = next_room(r.p + 1))
		if (is_prime(r.p) && parts(r, k, r.p))
			break;
	r.d = divisor_for(r.p);
	r.k = (r.d - r.p) * ceil_div(TWO31, r.d) + r.d - 1;
	return r;
}

distinct_keys distinct(int n, const int *key, const int *out)
{
	distinct_keys k;
	uint64_t by[NMAX];
	for (int i = 0; i < n; i++)
		by[i] = (uint64_t)biased(key[i]) << 32 | (uint32_t)i;
	sort_keys(by, n);
	k.count = 0;
	for (int t = 0; t < n; t++)
		if (t == 0 || by[t] >> 32 != by[t - 1] >> 32) {
			k.key[k.count] = key[slot_of(by[t])];
			k.out[k.count++] = out[slot_of(by[t])];
		}
	return k;
}

// The labels of the residue stage: 2^31 - P + (x + K) mod P for a residue x,
// which grows with x but for a fall past P - 1 - K mod P.
stage_labels residue_labels(const residues &r)
{
	stage_labels l;
	l.count = r.count;
	int64_t k0 = r.k % r.p;
	int falls = (int)(std::lower_bound(r.res, r.res + r.count, r.p - k0) - r.res);
	for (int i = 0; i < r.count; i++) {
		int at = i < falls ? falls - 1 - i : r.count - 1 - (i - falls);
		int64_t x = r.res[at] + k0;
		l.label[i] = number(TWO31 - r.p + (x < r.p ? x : x - r.p));
		l.out[i] = r.out[at];
		l.from[i] = at;
	}
	return l;
}

// The labels of the shift stage, which adds S: each of the distinct keys K
// plus S, largest first.
stage_labels shift_labels(const distinct_keys &k, int64_t s)
{
	stage_labels l;
	l.count = k.count;
	for (int i = 0; i < k.count; i++) {
		l.label[i] = number(k.key[k.count - 1 - i] + s);
		l.from[i] = -1;
		l.out[i] = k.out[k.count - 1 - i];
	}
	return l;
}

// The residue stage's prologue, which makes the labels.
void add_residue_prologue(builder &p, const residues &r)
{
	p.add(unit::STEP, r.d, r.p);
	p.add(unit::ADD, r.k);
	p.add(unit::STEP, r.p, r.p);
	p.add(unit::ADD, TWO31 - r.p);
}

// Trial division by 2 to 63 settles P below 64 * 64 and passes over most
// composites; the rest take the Miller-Rabin test to the bases 2, 7 and
// 61, which no composite below 4,759,123,141 passes (Jaeschke, 1993).
bool is_prime(int64_t p)
{
	for (int64_t f = 2; f < 64; f++)
		if (f * f > p)
			return p >= 2;
		else if (p % f == 0)
			return false;
	const uint64_t q = (uint64_t)p; // below 2^31: a product of two residues fits
	uint64_t d = q - 1;
	int s = 0;
	for (; d % 2 == 0; d /= 2)
		s++;
	for (uint64_t a : {2u, 7u, 61u}) {
		uint64_t x = 1;
		for (uint64_t b = a, e = d; e > 0; e /= 2, b = b * b % q) // x = a^d mod q
			if (e & 1)
				x = x * b % q;
		if (x == 1 || x == q - 1)
			continue;
		int i = 1;
		for (; i < s && (x = x * x % q) != q - 1; i++)
			;
		if (i == s)
			return false;
	}
	return true;
}
