// The sort that the writer (program.cpp) and the fitting (fit.cpp) share:
// a case's values, packed into 64-bit sort keys, put in order.
#pragma once

#include "units.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// V as an unsigned value of the same order, INT_MIN as 0.
constexpr uint32_t biased(int v)
{
	return (uint32_t)v ^ 0x80000000u;
}

// Sorts the N values at V ascending, N at most CAP: into 128 buckets by
// their place between the smallest and the largest, then an insertion sort,
// which has little to move where the values spread evenly, as keys, residues
// and outputs mostly do; at worst it moves as much as a plain insertion sort.
// Its loops are short and few, so that what it costs does not hang on where
// the compiler happens to place them.
inline void sort_short(uint64_t *v, int n)
{
	if (n < 2)
		return;
	uint64_t lo = v[0], hi = v[0];
	for (int i = 1; i < n; i++)
		lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
	int shift = std::max(0, (int)std::bit_width(hi - lo) - 7);
	uint8_t bucket[CAP];
	int at[129] = {};
	for (int i = 0; i < n; i++)
		at[(bucket[i] = (uint8_t)((v[i] - lo) >> shift)) + 1]++;
	for (int b = 0; b < 128; b++)
		at[b + 1] += at[b];
	uint64_t by[CAP];
	for (int i = 0; i < n; i++)
		by[at[bucket[i]]++] = v[i];
	for (int i = 0; i < n; i++) {
		uint64_t x = by[i];
		int j = i;
		for (; j > 0 && v[j - 1] > x; j--)
			v[j] = v[j - 1];
		v[j] = x;
	}
}

// The same for N from CAP + 1 to NMAX, as long cases of --fit have, with
// SPARE room for N values: into about N buckets by the values' place between
// the smallest and the largest, as above; a bucket of more than a few is
// sorted on its own, smaller buckets by one insertion sort over all. Values
// spread evenly take a pass or two and barely move; clustered ones recurse,
// and each level takes a bucket's spread down by its bits: a few levels, as
// in a radix sort, at worst.
inline void sort_long(uint64_t *v, int n, uint64_t *spare)
{
	static_assert(NMAX < 1 << 14, "a long case's buckets and their counts");
	enum { FEW = 32, BUCKETS = 1 << 13 };
	uint64_t lo = v[0], hi = v[0];
	for (int i = 1; i < n; i++)
		lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
	if (lo == hi)
		return;
	const int bits = (int)std::bit_width((unsigned)n) - 1, buckets = 1 << bits;
	const int shift = std::max(0, (int)std::bit_width(hi - lo) - bits);
	uint16_t at[BUCKETS + 1];
	std::fill(at, at + buckets + 1, 0);
	for (int i = 0; i < n; i++)
		at[((v[i] - lo) >> shift) + 1]++;
	int most = 0;
	for (int b = 0; b < buckets; b++) {
		most = std::max<int>(most, at[b + 1]);
		at[b + 1] = (uint16_t)(at[b + 1] + at[b]);
	}
	for (int i = 0; i < n; i++)
		spare[at[(v[i] - lo) >> shift]++] = v[i];
	std::copy(spare, spare + n, v);
	for (int b = 0, start = 0; most > FEW && b < buckets; start = at[b++]) // at[b]: its end
		if (at[b] - start > CAP)
			sort_long(v + start, at[b] - start, spare);
		else if (at[b] - start > FEW)
			sort_short(v + start, at[b] - start);
	for (int i = 1; i < n; i++) {
		uint64_t x = v[i];
		int j = i;
		for (; j > 0 && v[j - 1] > x; j--)
			v[j] = v[j - 1];
		v[j] = x;
	}
}

// Sorts the N values at V ascending, N at most NMAX. Built with
// MAPGEN_STD_SORT it is std::sort, for a measure of the two (HACKING.md).
inline void sort_keys(uint64_t *v, int n)
{
#ifdef MAPGEN_STD_SORT
	return std::sort(v, v + n);
#endif
	if (n <= CAP)
		return sort_short(v, n);
	uint64_t spare[NMAX];
	sort_long(v, n, spare);
}

// The slot of entry E, made by largest_first_key: its low bits.
constexpr int slot_of(uint64_t e)
{
	return (int)(uint32_t)e;
}

// The sort key that puts slot I, whose value is V, in the order of a plain
// program's steps: largest value first, equal values by slot.
constexpr uint64_t largest_first_key(int v, int i)
{
	return (uint64_t)(uint32_t)~biased(v) << 32 | (uint32_t)i;
}
