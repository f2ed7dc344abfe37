// The one integer scanner: a token's sign and digits, read from a source of
// bytes, and whether they make a 32-bit integer. Both readers take every
// integer through it, fast and careful paths alike, so the bound, the
// saturation and the conversion are written here once.
#pragma once

#include <cstdint>

// A token's sign and its digits' magnitude, saturated: SATURATED stands for
// every magnitude past the largest 32-bit one.
struct integer {
	uint64_t magnitude;
	uint32_t neg;    // 1 for a minus sign
	uint32_t digits; // not 0 where any was read: in a buffer, how many
			 // (Words rather than bools: the compiler tests them without byte moves.)
};

inline constexpr uint64_t SATURATED = uint64_t{1} << 32;

// Reads a sign, if any, and the digits after it from BYTES, which gives the
// byte at its cursor by peek() (a negative value at the end) and moves past
// it by take(); it stops at the first byte that is no digit, which it does
// not take. A sign is rare: a branch serves it better than arithmetic on
// the cursor, which would make every token wait for the byte before it.
//
// Saturation: a source that reads across refills saturates digit by digit,
// so that any number of digits is read in constant space. A buffer source
// (Bytes::in_buffer), the fast path, has its digits counted once, by where
// they end, not checked at every one: past 18 digits, which might leave 64
// bits, its magnitude is SATURATED, which the bound refuses, and the
// careful path, which reads the token again, says what it is.
template <class Bytes> [[gnu::always_inline]] inline integer scan_integer(Bytes &bytes)
{
	integer t{0, 0, 0};
	int c = bytes.peek();
	if (c == '-' || c == '+') [[unlikely]] {
		t.neg = c == '-';
		bytes.take();
	}
	if constexpr (Bytes::in_buffer) {
		// A local cursor and sum, which GCC and Clang both keep in registers.
		const unsigned char *q = bytes.p, *d = q;
		uint64_t m = 0;
		for (uint64_t x; (x = *q - uint64_t{'0'}) < 10; q++)
			m = m * 10 + x;
		bytes.p = q;
		t.digits = (uint32_t)(q - d);
		if (q - d > 18) [[unlikely]]
			m = SATURATED;
		t.magnitude = m;
	} else {
		for (unsigned x; (x = (unsigned)bytes.peek() - '0') < 10; bytes.take()) {
			t.magnitude = t.magnitude * 10 + x;
			if (t.magnitude > SATURATED)
				t.magnitude = SATURATED;
			t.digits = 1;
		}
	}
	return t;
}

// Whether T is an integer of 32 bits: digits, and a magnitude up to 2^31 - 1,
// or 2^31 with a minus sign.
constexpr bool in_32_bits(const integer &t)
{
	return t.digits != 0 && t.magnitude <= 2147483647u + t.neg;
}

// The value of T, which is in 32 bits.
constexpr int value_of(const integer &t)
{
	return t.neg ? (int)(-(int64_t)t.magnitude) : (int)t.magnitude;
}

// A source of bytes for scan_integer: a cursor in a buffer whose sentinel,
// a NUL, ends every scan, so that no end is checked byte by byte.
struct buffer_bytes {
	static constexpr bool in_buffer = true;
	const unsigned char *p;
	int peek() const
	{
		return *p;
	}
	void take()
	{
		p++;
	}
};
