// Building blocks of the fitting that its programs show only through rare
// inputs: the sort of a long case's values, the test that a residue stage's
// modulus is prime, the room that a modulus leaves the stage, and the
// moduli that --short weighs. Each is held to a plain way of doing the same.
#include "../src/short.h"
#include "../src/sort.h"
#include "../src/stages.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Values of the kinds a sort can get wrong: spread evenly, bunched into a
// few narrow bands (buckets of more than CAP, and again inside them), all
// equal, many repeats, in order and in reverse, at both ends of 64 bits.
std::vector<uint64_t> values(const std::string &kind, int n, std::mt19937_64 &rng)
{
	std::vector<uint64_t> v(n);
	for (int i = 0; i < n; i++) {
		uint64_t r = rng();
		if (kind == "even")
			v[i] = r;
		else if (kind == "bands")
			v[i] = (r % 3) << 40 | (r >> 20) % (i % 7 == 0 ? 1u << 30 : 300u);
		else if (kind == "one band and one far")
			v[i] = i == 0 ? ~uint64_t{0} : r % 5000;
		else if (kind == "equal")
			v[i] = 12345;
		else if (kind == "repeats")
			v[i] = r % 4;
		else if (kind == "ascending")
			v[i] = (uint64_t)i << 20;
		else if (kind == "descending")
			v[i] = (uint64_t)(n - i) * 3;
		else if (kind == "ends")
			v[i] = r % 2 ? r % 100 : ~uint64_t{0} - r % 100;
		else if (kind == "key and slot")
			v[i] = (uint64_t)(uint32_t)r << 14 | (uint64_t)i;
	}
	return v;
}

TEST(Parts, SortKeysSortsLikeStdSort)
{
	std::mt19937_64 rng(46);
	for (const char *kind : {"even", "bands", "one band and one far", "equal", "repeats",
				 "ascending", "descending", "ends", "key and slot"})
		for (int n : {0, 1, 2, 7, int{CAP}, CAP + 1, 200, 1000, 4097, int{NMAX}}) {
			std::vector<uint64_t> v = values(kind, n, rng), want = v;
			std::sort(want.begin(), want.end());
			sort_keys(v.data(), n);
			auto diff = std::mismatch(v.begin(), v.end(), want.begin());
			EXPECT_TRUE(diff.first == v.end())
				<< kind << ", " << n << " values: at " << diff.first - v.begin()
				<< ", " << *diff.first << " where std::sort has " << *diff.second;
		}
}

// Whether P is prime, by trial division.
bool prime_by_division(int64_t p)
{
	if (p < 2)
		return false;
	for (int64_t f = 2; f * f <= p; f++)
		if (p % f == 0)
			return false;
	return true;
}

TEST(Parts, IsPrimeAgreesWithTrialDivision)
{
	// Every number to 2^20 against a sieve.
	const int top = 1 << 20;
	std::vector<bool> composite(top + 1);
	for (int64_t f = 2; f * f <= top; f++)
		for (int64_t m = f * f; m <= top; m += f)
			composite[m] = true;
	for (int p = 0; p <= top; p++)
		ASSERT_EQ(is_prime(p), p >= 2 && !composite[p]) << p;
	// Composites that pass the test to two of the bases 2, 7 and 61 (none
	// below 2^31 passes all three), products of primes near the largest
	// root, and the moduli the search meets, around 65537, 8 * NMAX^2 and
	// 2^31 / 3.
	std::vector<int64_t> some = {
		2269093,         2284453,         3539101,         2141340833, // 2 and 7
		2205967,         2387797,         9006401,         2057835781, // 2 and 61
		1590751,         1869211,         1963501,         2039888131, // 7 and 61
		46337LL * 46337, 46327LL * 46337, 46309LL * 46327, 65537,
		(1LL << 31) - 1, 1LL << 31};
	std::mt19937_64 rng(47);
	for (int64_t from : {65536LL, 8LL * NMAX * NMAX - 500, (1LL << 31) / 3 - 500})
		for (int64_t p = from; p < from + 1000; p++)
			some.push_back(p);
	for (int i = 0; i < 3000; i++)
		some.push_back((int64_t)(rng() % (1u << 31)) | 1);
	for (int64_t p : some)
		EXPECT_EQ(is_prime(p), prime_by_division(p)) << p;
}

// The divisor D of the residue stage for the modulus P, worked out plainly:
// the least integer above P with P * ceil(2^31 / D) <= 2^31, found by
// halving (P * ceil(2^31 / D) falls as D rises, and is P at D = 2^31).
int64_t plain_divisor(int64_t p)
{
	const int64_t two31 = int64_t{1} << 31;
	int64_t lo = p + 1, hi = two31;
	while (lo < hi) {
		int64_t mid = lo + (hi - lo) / 2;
		if (p * ((two31 + mid - 1) / mid) <= two31)
			hi = mid;
		else
			lo = mid + 1;
	}
	return lo;
}

// The addend K of the residue stage for the modulus P: (D - P) * ceil(2^31 /
// D) + D - 1.
int64_t plain_addend(int64_t p)
{
	const int64_t d = plain_divisor(p), two31 = int64_t{1} << 31;
	return (d - p) * ((two31 + d - 1) / d) + d - 1;
}

// Whether P leaves the stage room: f + K, from 0 to 2K, within 32 bits.
bool has_room(int64_t p)
{
	return 2 * plain_addend(p) <= INT_MAX;
}

TEST(Parts, NextRoomIsTheFirstModulusWithRoom)
{
	// The search goes up to 2^31 / 3 (715827882), then on from 65537. No
	// modulus from 2^29 + 1 to 596523235 has room, and 596523236 has, just
	// (2K = INT_MAX - 1): at both ends and at every 997th between.
	const int64_t top = (int64_t{1} << 31) / 3, gap_from = (1 << 29) + 1, gap_to = 596523235;
	ASSERT_TRUE(has_room(gap_from - 1));
	ASSERT_TRUE(has_room(gap_to + 1));
	EXPECT_EQ(2 * plain_addend(gap_to + 1), INT_MAX - 1);
	ASSERT_FALSE(has_room(gap_to));
	for (int64_t q = gap_from; q < gap_to; q += 997)
		ASSERT_FALSE(has_room(q)) << q;
	// The first modulus from P up with room, by trying each in turn.
	auto first = [&](int64_t p) {
		for (int64_t q = p;; q++) {
			if (q > top)
				q = 65537;
			if (q >= gap_from && q <= gap_to)
				q = gap_to + 1;
			if (has_room(q))
				return q;
		}
	};
	// Around the start, the ends of the gap, the least prime with room
	// after it, the top and past it; and from anywhere in 32 bits.
	std::vector<int64_t> from;
	for (int64_t edge : {int64_t{65537}, gap_from - 1, gap_to + 1, int64_t{596523253}, top - 1,
			     top, int64_t{1} << 30, int64_t{INT_MAX}})
		for (int64_t p = edge - 40; p <= edge + 40; p++)
			from.push_back(p);
	std::mt19937_64 rng(29);
	for (int i = 0; i < 2000; i++)
		from.push_back(65537 + (int64_t)(rng() % (uint64_t)INT_MAX));
	for (int64_t p : from)
		ASSERT_EQ(next_room(p), first(p))
			<< "from " << p << ", which has " << (has_room(p) ? "" : "no ") << "room";
}

TEST(Parts, ResidueStageDivisorAndAddend)
{
	// For each prime P with room, the stage that starts its search after
	// P - 1 takes P, with the least divisor that serves and its addend: at
	// the primes floor(2^31 / c), where D is P + 1, and where it is more.
	const int key = 0, out = 0;
	const distinct_keys one = distinct(1, &key, &out);
	std::vector<int64_t> primes = {65537, 65539, 65551, 135743, 536870909, 596523253};
	for (int64_t c = 3; c <= 32767; c++)
		if (int64_t p = (int64_t{1} << 31) / c; is_prime(p) && has_room(p))
			primes.push_back(p);
	ASSERT_GT(primes.size(), 1000u);
	for (int64_t p : primes) {
		ASSERT_TRUE(is_prime(p) && has_room(p)) << p;
		const residues r = find_residues(1, one, p - 1);
		ASSERT_EQ(r.p, p);
		EXPECT_EQ(r.d, plain_divisor(p)) << "P " << p;
		EXPECT_EQ(r.k, plain_addend(p)) << "P " << p;
	}
}

// The runs of labels with one output that the residue stage R gives.
int runs_of(const residues &r)
{
	const stage_labels l = residue_labels(r);
	int runs = 1;
	for (int i = 1; i < l.count; i++)
		runs += l.out[i] != l.out[i - 1];
	return runs;
}

TEST(Parts, ShortWeighsTheFirst32Moduli)
{
	// Keys from one end of 32 bits to the other, 16 to 0 and 16 to 1, each
	// 1000 or 1500 above INT_MIN and a multiple of 65831 more: modulo
	// 65831, the 33rd modulus the stage tries, two residues and two runs;
	// modulo each of the 32 before, residues strewn, and more runs. The
	// keys spread too far for the shift stage, so --short writes windows on
	// the residue stage, with the modulus of the first 32 that gives the
	// fewest runs.
	const int64_t p33 = 65831;
	std::vector<int> key, out;
	for (int i = 0; i < 16; i++) {
		key.push_back((int)(INT_MIN + 1000 + (int64_t)i * 2174 * p33));
		out.push_back(0);
		key.push_back((int)(INT_MIN + 1500 + (int64_t)(i * 2174 + 1087) * p33));
		out.push_back(1);
	}
	const int n = (int)key.size();
	const distinct_keys k = distinct(n, key.data(), out.data());
	std::vector<residues> moduli{find_residues(n, k)};
	while (moduli.size() < 33)
		moduli.push_back(find_residues(n, k, moduli.back().p));
	ASSERT_EQ(moduli[32].p, p33);
	ASSERT_EQ(runs_of(moduli[32]), 2);
	size_t best = 0;
	for (size_t i = 1; i < 32; i++)
		if (runs_of(moduli[i]) < runs_of(moduli[best]))
			best = i;
	ASSERT_GT(runs_of(moduli[best]), 2);
	auto p = std::make_unique<units>();
	ASSERT_TRUE(short_program(n, key.data(), out.data(), INT_MAX, *p));
	// The residue stage's first unit: STEP D P.
	ASSERT_EQ(p->u[0].op, unit::STEP);
	EXPECT_EQ(p->u[0].v[1], moduli[best].p)
		<< "the first 32 moduli give " << runs_of(moduli[best])
		<< " runs at the fewest, modulo " << moduli[best].p;
}

} // namespace
