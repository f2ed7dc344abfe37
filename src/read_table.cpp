// The table reader (read.h), for --table: a line as most are, a key, a
// separator and an output inside the buffer, is read in one pass
// (table_line_fast); every other line, a header, a blank line, a line
// across a refill or one to refuse, byte by byte. Both read each integer
// through the one scanner (scanner.h).
#include "read.h"

#include "case.h"
#include "diagnostics.h"
#include "io.h"
#include "scanner.h"

#include <algorithm>

static bool is_blank(int c)
{
	return c == ' ' || c == '\t';
}

// Whether C ends a field of a table line: a blank, a separator, or the end
// of the line or of the input.
static bool ends_field(int c)
{
	return c < 0 || is_blank(c) || c == ',' || c == ';' || c == '\r' || c == '\n';
}

// Passes blanks and tabs.
static void pass_blanks(void)
{
	while (is_blank(peek()))
		take();
}

// Reads the field of a table line at the cursor into *v, an integer of 32
// bits, as the counted form writes one; WHAT names it for a message. Ends
// the run on anything else.
static void table_int(int *v, const char *what)
{
	start_token();
	int c = peek();
	if (c < 0 || c == '\r' || c == '\n')
		fail_at(in.line, token_col(),
			"a table line holds a key and its output: found no %s", what);
	if (ends_field(c)) { // a separator where a number should be
		unsigned char sep = (unsigned char)c;
		fail_at(in.line, token_col(), "expected an integer, found %s",
			quoted(&sep, 1).text);
	}
	token_bytes bytes;
	const integer t = scan_integer(bytes);
	if (!t.digits || !ends_field(peek())) {
		while (!ends_field(c = peek()))
			take_into_token(c);
		fail_at(in.line, token_col(), "expected an integer, found %s%s",
			quoted(in.echo, in.echolen).text, what_it_is(true).text);
	}
	if (!in_32_bits(t))
		out_of_range(t);
	*v = value_of(t);
}

// The fast form of a field: an integer at P, in 32 bits, that ends where a
// field ends inside the buffer. Leaves P past it; false for anything else,
// which table_int then reads or refuses.
static bool table_int_fast(const unsigned char *&p, int *v)
{
	buffer_bytes bytes{p};
	const integer t = scan_integer(bytes);
	const unsigned char e = *bytes.p;
	if (!in_32_bits(t) || !(is_blank(e) || e == ',' || e == ';' || e == '\r' || e == '\n'))
		return false;
	*v = value_of(t);
	p = bytes.p;
	return true;
}

// A table line as most are, read in one go: a key, blanks or one separator,
// its output, and the line's end, all inside the buffer (whose sentinel ends
// every scan). False, with nothing taken, for anything else: a header, a
// blank line, a line across a refill, or one to refuse, which the careful
// reader below then reads byte by byte.
static bool table_line_fast(int count)
{
	const unsigned char *p = ip;
	while (is_blank(*p))
		p++;
	const unsigned char *key = p;
	int k, o;
	if (!table_int_fast(p, &k))
		return false;
	while (is_blank(*p))
		p++;
	if (*p == ',' || *p == ';')
		for (p++; is_blank(*p); p++)
			;
	if (!table_int_fast(p, &o))
		return false;
	while (is_blank(*p))
		p++;
	while (*p == '\r')
		p++;
	if (*p != '\n')
		return false;
	if (count < CAP) {
		as_read.line[count] = in.line;
		as_read.col[count] = in.base + (uint64_t)(key - ibuf) - in.linestart + 1;
	}
	as_read.key[count] = k;
	as_read.out[count] = o;
	ip = p + 1;
	in.line++;
	in.linestart = in.base + (uint64_t)(ip - ibuf);
	return true;
}

case_read read_table(bool fit)
{
	case_read c{false, false};
	int count = 0;
	for (bool header = true;;) { // a header may come first, after blank lines
		if (count < (fit ? NMAX : CAP) && table_line_fast(count)) {
			count++;
			header = false;
			continue;
		}
		pass_blanks();
		int ch = peek();
		if (ch < 0)
			break;
		if (ch == '\r' || ch == '\n') { // a blank line
			for (; ch == '\r'; ch = peek())
				take();
			if (ch == '\n')
				take();
			else if (ch >= 0)
				fail_at(in.line, cursor_col(),
					"expected a line's end after a carriage return");
			continue;
		}
		if (header && !(ch == '+' || ch == '-' || (ch >= '0' && ch <= '9'))) {
			// A header holds no digit: a line that does is taken for
			// a pair, and said so, rather than passed over.
			start_token();
			bool digit = false;
			while ((ch = peek()) >= 0 && ch != '\n') {
				digit |= ch >= '0' && ch <= '9';
				take_into_token(ch);
			}
			if (digit && *what_it_is(true).text)
				fail_at(in.line, token_col(), "expected an integer, found %s%s",
					quoted(in.echo, in.echolen).text, what_it_is(true).text);
			if (digit)
				fail_at(in.line, token_col(),
					"expected a key and its output, found %s: a first line that "
					"starts with no number is a header, which holds no digit",
					quoted(in.echo, in.echolen).text);
			header = false;
			continue;
		}
		header = false;
		if (count == (fit ? NMAX : CAP))
			fail_at(in.line, cursor_col(),
				fit ? "pair %d of the table: at most %d pairs fit with --fit: split the "
				      "table into tables of %d pairs or fewer"
				    : "pair %d of the table: at most %d pairs fit without --fit: run with "
				      "--fit for one program of up to %d pairs",
				count + 1, fit ? NMAX : CAP, NMAX);
		if (count < CAP) {
			as_read.line[count] = in.line;
			as_read.col[count] = cursor_col();
		}
		table_int(&as_read.key[count], "key");
		pass_blanks();
		if (peek() == ',' || peek() == ';') {
			take();
			pass_blanks();
		}
		table_int(&as_read.out[count], "output");
		count++;
		pass_blanks();
		for (; (ch = peek()) == '\r';)
			take();
		if (ch >= 0 && ch != '\n') {
			start_token();
			while ((ch = peek()) >= 0 && ch != '\n' && ch != '\r')
				take_into_token(ch);
			fail_at(in.line, token_col(),
				"a table line holds a key and its output: found %s after the output",
				quoted(in.echo, in.echolen).text);
		}
		if (ch == '\n')
			take();
	}
	if (count == 0)
		return c;
	c.read = true;
	n = count;
	as_read.number++;
	as_read.countline[as_read.number & 1] = as_read.line[0];
	as_read.countcol[as_read.number & 1] = as_read.col[0];
	if (n > CAP) {
		std::copy(as_read.out, as_read.out + CAP, b);
		c.fit_only = true;
		return c;
	}
	std::copy(as_read.out, as_read.out + n, b);
	for (int i = 0; i < n; i++)
		if (__builtin_add_overflow(as_read.key[i], SHIFT, &a[i])) [[unlikely]] {
			if (!fit)
				refuse_key(i, as_read.key[i]);
			c.fit_only = true;
		}
	return c;
}
