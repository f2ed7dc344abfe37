// Building blocks of the fitting that its programs show only through rare
// inputs: the sort of a long case's values, and the test that a residue
// stage's modulus is prime. Each is held to a plain way of doing the same.
#include "../src/stages.h"
#include "../src/sort.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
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

} // namespace
