// The sort that the steps (program.cpp), the fitting (fit.cpp) and the label
// stages (stages.cpp) share:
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

// Sorts the LEN values at V ascending, LEN at most CAP: into 128 buckets by
// their place between the smallest and the largest, then an insertion sort,
// which has little to move where the values spread evenly, as keys, residues
// and outputs mostly do; at worst it moves as much as a plain insertion sort.
// Its loops are short and few, so that what it costs does not hang on where
// the compiler happens to place them.
inline void sort_short(uint64_t *v, int len)
{
	if (len < 2)
		return;
	uint64_t lo = v[0], hi = v[0];
	for (int i = 1; i < len; i++)
		lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
	int shift = std::max(0, (int)std::bit_width(hi - lo) - 7);
	uint8_t bucket[CAP];
	int at[129] = {};
	for (int i = 0; i < len; i++)
		at[(bucket[i] = (uint8_t)((v[i] - lo) >> shift)) + 1]++;
	for (int k = 0; k < 128; k++)
		at[k + 1] += at[k];
	uint64_t by[CAP];
	for (int i = 0; i < len; i++)
		by[at[bucket[i]]++] = v[i];
	for (int i = 0; i < len; i++) {
		uint64_t x = by[i];
		int j = i;
		for (; j > 0 && v[j - 1] > x; j--)
			v[j] = v[j - 1];
		v[j] = x;
	}
}

// The same for LEN from CAP + 1 to NMAX, as long cases of --fit have, with
// SPARE room for LEN values: into about LEN buckets by the values' place between
// the smallest and the largest, as above; a bucket of more than a few is
// sorted on its own, smaller buckets by one insertion sort over all. Values
// spread evenly take a pass or two and barely move; clustered ones recurse,
// and each level takes a bucket's spread down by its bits: a few levels, as
// in a radix sort, at worst.
inline void sort_long(uint64_t *v, int len, uint64_t *spare)
{
	static_assert(NMAX < 1 << 14, "a long case's buckets and their counts");
	enum { FEW = 32, BUCKETS = 1 << 13 };
	uint64_t lo = v[0], hi = v[0];
	for (int i = 1; i < len; i++)
		lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
	if (lo == hi)
		return;
	const int bits = (int)std::bit_width((unsigned)len) - 1, buckets = 1 << bits;
	const int shift = std::max(0, (int)std::bit_width(hi - lo) - bits);
	uint16_t at[BUCKETS + 1];
	std::fill(at, at + buckets + 1, 0);
	for (int i = 0; i < len; i++)
		at[((v[i] - lo) >> shift) + 1]++;
	int most = 0;
	for (int k = 0; k < buckets; k++) {
		most = std::max<int>(most, at[k + 1]);
		at[k + 1] = (uint16_t)(at[k + 1] + at[k]);
	}
	for (int i = 0; i < len; i++)
		spare[at[(v[i] - lo) >> shift]++] = v[i];
	std::copy(spare, spare + len, v);
	for (int k = 0, start = 0; most > FEW && k < buckets; start = at[k++]) // at[k]: its end
		if (at[k] - start > CAP)
			sort_long(v + start, at[k] - start, spare);
		else if (at[k] - start > FEW)
			sort_short(v + start, at[k] - start);
	for (int i = 1; i < len; i++) {
		uint64_t x = v[i];
		int j = i;
		for (; j > 0 && v[j - 1] > x; j--)
			v[j] = v[j - 1];
		v[j] = x;
	}
}

// Sorts the LEN values at V ascending, LEN at most NMAX. Built with
// MAPGEN_STD_SORT it is std::sort, for a measure of the two (HACKING.md).
inline void sort_keys(uint64_t *v, int len)
{
#ifdef MAPGEN_STD_SORT
	return std::sort(v, v + len);
#endif
	if (len <= CAP)
		return sort_short(v, len);
	uint64_t spare[NMAX];
	sort_long(v, len, spare);
}

// Sort keys hold a slot, or the place of a value among a case's, in their
// low SLOT_BITS bits, under what they are sorted by.
inline constexpr int SLOT_BITS = std::bit_width(unsigned{NMAX - 1});
inline constexpr uint64_t SLOT_MASK = (uint64_t{1} << SLOT_BITS) - 1;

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
