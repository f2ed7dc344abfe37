// The one integer scanner: a token's sign and digits, read from any source
// of bytes, and whether they make a 32-bit integer. Both readers take every
// integer through it, fast and careful paths alike, so the bound, the
// saturation and the conversion are written here once.
#pragma once

#include <cstdint>

// A token's sign and its digits' magnitude, saturated just past the largest
// 32-bit one, so that any number of digits is read in constant space.
struct integer {
	uint64_t magnitude;
	bool neg;
	bool digits; // whether any digit was read
};

inline constexpr uint64_t SATURATED = uint64_t{1} << 32;

// Reads a sign, if any, and the digits after it from BYTES, which gives the
// byte at its cursor by peek() (a negative value at the end) and moves past
// it by take(). It stops at the first byte that is no digit, which it does
// not take. A sign is rare: a branch serves it better than arithmetic on
// the cursor, which would make every token wait for the byte before it.
// Saturation is a branch too, never taken on usual input, so that it stays
// off the chain of multiplications.
template <class Bytes> [[gnu::always_inline]] inline integer scan_integer(Bytes &bytes)
{
	integer t{0, false, false};
	int c = bytes.peek();
	if (c == '-' || c == '+') [[unlikely]] {
		t.neg = c == '-';
		bytes.take();
	}
	for (unsigned d; (d = (unsigned)bytes.peek() - '0') < 10; bytes.take()) {
		t.magnitude = t.magnitude * 10 + d;
		if (t.magnitude > SATURATED) [[unlikely]]
			t.magnitude = SATURATED;
		t.digits = true;
	}
	return t;
}

// Whether T is an integer of 32 bits: digits, and a magnitude up to 2^31 - 1,
// or 2^31 with a minus sign.
constexpr bool in_32_bits(const integer &t)
{
	return t.digits && t.magnitude <= 2147483647u + t.neg;
}

// The value of T, which is in 32 bits.
constexpr int value_of(const integer &t)
{
	return t.neg ? (int)(-(int64_t)t.magnitude) : (int)t.magnitude;
}

// A source of bytes for scan_integer: a cursor in a buffer whose sentinel,
// a NUL, ends every scan, so that no end is checked byte by byte.
struct buffer_bytes {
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
