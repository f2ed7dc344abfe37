// The counted reader (read.h): a count, then as many pairs of a key and its
// output, any amount of white space between the integers. The usual token,
// blanks then a short integer that ends inside the buffer, is read inline
// (read_int); every other, at the start of the input, across a refill or
// to refuse, byte by byte (read_token). Both read the integer through the
// one scanner (scanner.h).
#include "read.h"

#include "case.h"
#include "diagnostics.h"
#include "io.h"
#include "scanner.h"

#include <algorithm>

// Reads the next integer into *v and notes where it started: any token, across
// input blocks. Returns false at the end of the input; ends the run on a token
// that is no 32-bit integer.
[[gnu::noinline]] static bool read_token(int *v)
{
	// Here the last token ends, should the input end before the next.
	in.endline = in.line;
	in.endcol = cursor_col();
	for (;;) {
		unsigned c = *ip;
		if (c == '\n') {
			in.line++;
			in.linestart = in.base + (uint64_t)(ip - ibuf) + 1;
			ip++;
		} else if (is_space(c)) {
			ip++;
		} else if (ip < ie) {
			break;
		} else if (!refill()) {
			return false;
		}
	}
	start_token();
	token_bytes bytes;
	const integer t = scan_integer(bytes);
	int c = peek();
	if (!t.digits || (c >= 0 && !is_space((unsigned)c))) {
		// Take in enough of the rest of the token to show it.
		for (; in.echolen <= ECHOMAX && (c = peek()) >= 0 && !is_space((unsigned)c);)
			take_into_token(c);
		fail_at(in.line, token_col(), "expected an integer, found %s%s",
			quoted(in.echo, in.echolen).text, what_it_is().text);
	}
	if (!in_32_bits(t))
		out_of_range(t);
	*v = value_of(t);
	return true;
}

// The same, fast for the usual token: blanks, then an integer that ends
// inside the buffer. Everything else, including the end of the buffer (the
// sentinel is neither blank nor digit), goes to read_token from where the
// last token ended; so the line count is kept here until the token is read.
// Without PLACED, as for an output, whose place no message names, the
// token's place is not noted (read_token notes it for its own messages).
template <bool PLACED = true> static inline bool read_int(int *v)
{
	const unsigned char *p = ip;
	uint64_t ln = in.line, ls = in.linestart;
	for (; *p <= ' '; p++) // all white space is at or below ' '
		if (*p == '\n') {
			ln++;
			ls = in.base + (uint64_t)(p - ibuf) + 1;
		} else if (!is_space(*p)) {
			break;
		}
	buffer_bytes bytes{p};
	const integer t = scan_integer(bytes);
	if (!in_32_bits(t) || !is_space(*bytes.p))
		return read_token(v);
	in.line = ln;
	in.linestart = ls;
	if (PLACED)
		in.tok = in.base + (uint64_t)(p - ibuf);
	ip = bytes.p;
	*v = value_of(t);
	return true;
}

// Reads the case's pairs: each key into as_read.key, with where it lay, and
// each output into OUTS. With SHIFTED, each key also goes into a, shifted;
// a key that leaves 32 bits so ends the run, but with FIT. True for such a
// key.
template <bool SHIFTED> static bool read_pairs(int *outs, bool fit)
{
	bool fit_only = false;
	for (int i = 0; i < n; i++) {
		if (!read_int(&as_read.key[i]))
			fail_at(in.endline, in.endcol,
				"input ends inside case %llu: expected %d pair%s, found %d; %s",
				(unsigned long long)as_read.number, n, n == 1 ? "" : "s", i,
				count_too_large().text);
		if (SHIFTED || i < CAP) {
			as_read.line[i] = in.line;
			as_read.col[i] = token_col();
		}
		if (SHIFTED && __builtin_add_overflow(as_read.key[i], SHIFT, &a[i])) [[unlikely]] {
			if (!fit)
				refuse_key(i, as_read.key[i]);
			fit_only = true;
		}
		if (!read_int<false>(&outs[i]))
			fail_at(in.endline, in.endcol,
				"input ends inside case %llu: pair %d has a key but no output; %s",
				(unsigned long long)as_read.number, i + 1, count_too_large().text);
	}
	return fit_only;
}

case_read read_case(bool fit)
{
	case_read c{false, false};
	if (!read_int(&n)) {
		if (as_read.number > 0)
			fail_at(in.endline, in.endcol,
				"input ends after case %llu without a count of 0",
				(unsigned long long)as_read.number);
		return c;
	}
	if (n == 0)
		return c;
	c.read = true;
	as_read.number++;
	as_read.countline[as_read.number & 1] = in.line;
	as_read.countcol[as_read.number & 1] = token_col();
	if (n > CAP && (!fit || n > NMAX))
		refuse_count(fit);
	if (n <= CAP) {
		c.fit_only = read_pairs<true>(b, fit);
		return c;
	}
	read_pairs<false>(as_read.out, fit);
	std::copy(as_read.out, as_read.out + CAP, b);
	c.fit_only = true;
	return c;
}
