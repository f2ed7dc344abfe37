// The writer (writer.h). A number goes out as groups of four digits, each
// one load from a table built at compile time, and a unit's text as the
// pieces between its numbers, each copied whole, its length known at
// compile time.
#include "writer.h"

#include "io.h"

#include <bit>
#include <cstdint>
#include <cstring>

// The four digits of every number below 10000, leading zeros included, built
// at compile time (the struct lets a function return the array). It takes
// 40 KB, of which a run touches only the entries it writes; one load then
// gives a group of four digits.
struct digit_table {
	char d[10000][4];
};
static constexpr digit_table make_four_digits()
{
	digit_table t{};
	for (int u = 0; u < 10000; u++) {
		t.d[u][0] = (char)('0' + u / 1000);
		t.d[u][1] = (char)('0' + u / 100 % 10);
		t.d[u][2] = (char)('0' + u / 10 % 10);
		t.d[u][3] = (char)('0' + u % 10);
	}
	return t;
}
static constexpr digit_table four_digits = make_four_digits();

// Writes u, below 10000, at o without its leading zeros and returns the end.
// The zeros are shifted out, not branched on, for random numbers would
// mispredict their length. It writes 4 bytes in any case.
static inline char *put_lead(char *o, uint32_t u)
{
	int len = 1 + (u >= 10) + (u >= 100) + (u >= 1000);
	uint32_t w;
	memcpy(&w, four_digits.d[u], 4);
	// Towards the first byte in memory, on either byte order.
	w = std::endian::native == std::endian::little ? w >> 8 * (4 - len) : w << 8 * (4 - len);
	memcpy(o, &w, 4);
	return o + len;
}

// Writes u, below 10000, at o as four digits and returns the end.
static inline char *put4(char *o, uint32_t u)
{
	memcpy(o, four_digits.d[u], 4);
	return o + 4;
}

// Writes v in decimal at o and returns the end: groups of four digits, the
// first without its leading zeros. It may write up to 3 bytes of scratch past
// the end, which the caller overwrites.
[[gnu::always_inline]] static inline char *put_int(char *o, int v)
{
	uint32_t u = (uint32_t)v;
	if (v < 0) {
		*o++ = '-';
		u = 0u - u;
	}
	if (u < 10000)
		return put_lead(o, u);
	if (u < 100000000)
		return put4(put_lead(o, u / 10000), u % 10000);
	return put4(put4(put_lead(o, u / 100000000), u / 10000 % 10000), u % 10000);
}

// Writes the literal S at o and returns the end.
template <size_t N> static inline char *put(char *o, const char (&s)[N])
{
	memcpy(o, s, N - 1);
	return o + N - 1;
}

// Where the text of kind K goes on from FROM: the next number's mark (\1 to
// \4), or the end.
static constexpr int next_mark(int k, int from)
{
	const char *t = KIND_TEXT[k];
	while (t[from] != 0 && (t[from] < 1 || t[from] > 4))
		from++;
	return from;
}

// Writes a unit of kind K from byte FROM of its text on, with its numbers
// V, at o and returns the end: each piece of the text between the marks is
// copied whole, its length known here, and each mark is its number.
template <int K, int FROM = 0>
[[gnu::always_inline]] static inline char *put_unit(char *o, const int *v)
{
	constexpr const char *t = KIND_TEXT[K];
	constexpr int mark = next_mark(K, FROM);
	memcpy(o, t + FROM, mark - FROM);
	o += mark - FROM;
	if constexpr (t[mark] != 0)
		return put_unit<K, mark + 1>(put_int(o, v[t[mark] - 1]), v);
	return o;
}

void put_units(const units &p)
{
	char *o = out.buf + out.len;
	for (int i = 0; i < p.len; i++) {
		if (o - out.buf > OUTSPAN) {
			out.len = (size_t)(o - out.buf);
			flush_out();
			o = out.buf;
		}
		const unit &u = p.u[i];
		switch (u.op) {
		case unit::ADD:
			o = put_unit<unit::ADD>(o, u.v);
			break;
		case unit::SUB:
			o = put_unit<unit::SUB>(o, u.v);
			break;
		case unit::MUL:
			o = put_unit<unit::MUL>(o, u.v);
			break;
		case unit::STEP:
			o = put_unit<unit::STEP>(o, u.v);
			break;
		case unit::ABOVE:
			o = put_unit<unit::ABOVE>(o, u.v);
			break;
		case unit::BELOW:
			o = put_unit<unit::BELOW>(o, u.v);
			break;
		case unit::DIV:
			o = put_unit<unit::DIV>(o, u.v);
			break;
		case unit::COLLAPSE:
			o = put_unit<unit::COLLAPSE>(o, u.v);
			break;
		}
	}
	out.len = (size_t)(put(o, EPILOGUE) - out.buf);
}
static_assert(KINDS == 8, "put_units writes every kind");

void put_plain(const step *plain, int count)
{
	char *o = out.buf + out.len;
	const int shift[] = {SHIFT};
	o = put_unit<unit::ADD>(o, shift);
	for (int s = 0; s < count; s++) {
		const int v[] = {plain[s].divisor, plain[s].multiplier};
		o = put_unit<unit::STEP>(o, v);
	}
	out.len = (size_t)(put(o, EPILOGUE) - out.buf);
}
