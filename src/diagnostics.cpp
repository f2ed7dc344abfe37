// The messages about the input (diagnostics.h): the texts, the quoting of a
// bad token and the advice on what made it, and the judgement of a count
// too large, which reads on to tell a case too long from a missing count or
// a table.
#include "diagnostics.h"

#include "case.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void fail_at(uint64_t l, uint64_t c, const char *fmt, ...)
{
	char what[MSGMAX];
	va_list ap;
	va_start(ap, fmt);
	vsnprintf(what, sizeof what, fmt, ap);
	va_end(ap);
	message(AT "%s", (unsigned long long)l, (unsigned long long)c, what);
	flush_out();
	exit(1);
}

quote quoted(const unsigned char *s, uint64_t len)
{
	quote q;
	char *o = q.text;
	*o++ = '"';
	for (uint64_t i = 0; i < len && i < ECHOMAX; i++) {
		unsigned c = s[i];
		if (c == '"' || c == '\\') {
			*o++ = '\\';
			*o++ = (char)c;
		} else if (c >= 0x20 && c < 0x7f) {
			*o++ = (char)c;
		} else {
			*o++ = '\\';
			*o++ = 'x';
			*o++ = "0123456789abcdef"[c >> 4];
			*o++ = "0123456789abcdef"[c & 15];
		}
	}
	*o++ = '"';
	if (len > ECHOMAX)
		o = stpcpy(o, "...");
	*o = 0;
	return q;
}

// Whether the first LEN bytes of echo are a number with commas between groups
// of three digits, as 1,000 or -12,345,678.
static bool thousands(size_t len)
{
	size_t i = in.echo[0] == '-' || in.echo[0] == '+', lead = 0;
	for (; i < len && isdigit(in.echo[i]) && lead < 4; i++)
		lead++;
	if (lead == 0 || lead > 3 || i == len || len != in.echolen)
		return false;
	for (; i < len; i += 4)
		if (in.echo[i] != ',' || i + 3 >= len || !isdigit(in.echo[i + 1]) ||
		    !isdigit(in.echo[i + 2]) || !isdigit(in.echo[i + 3]))
			return false;
	return true;
}

// TEXT as advice; it must fit whole.
template <size_t N> static advice say(const char (&text)[N])
{
	static_assert(N <= sizeof(advice::text), "advice fits");
	advice said;
	memcpy(said.text, text, N);
	return said;
}

advice what_it_is(bool separated)
{
	auto starts = [](const char *bytes, size_t len) {
		return in.echolen >= len && memcmp(in.echo, bytes, len) == 0;
	};
	// A digit or sign beside a NUL: a character of UTF-16, low or high byte first.
	auto wide = [](unsigned char c, unsigned char d) {
		return c == 0 && d != 0 && strchr("0123456789+-", d) != nullptr;
	};
	const size_t shown = std::min<uint64_t>(in.echolen, ECHOMAX);
	if (starts("\xef\xbb\xbf", 3))
		return say(", which starts with a UTF-8 byte order mark: save the file without it");
	if (starts("\xff\xfe", 2) || starts("\xfe\xff", 2) ||
	    (in.echolen >= 2 && (wide(in.echo[0], in.echo[1]) || wide(in.echo[1], in.echo[0]))))
		return say(", which looks like UTF-16 text: save the file as ASCII");
	if (starts("\xe2\x88\x92", 3) || starts("\xe2\x80\x93", 3))
		return say(", which starts with a typographic dash: write - for a minus sign");
	if (separated)
		return say("");
	if (thousands(shown)) {
		advice said;
		char digits[ECHOMAX + 1], *o = digits;
		for (size_t i = 0; i < shown; i++)
			if (in.echo[i] != ',')
				*o++ = (char)in.echo[i];
		*o = 0;
		snprintf(said.text, sizeof said.text,
			 ", which looks like thousands separators: write %s", digits);
		return said;
	}
	if (memchr(in.echo, ',', shown))
		return say(
			", which holds a comma: for a table of key,output lines, run with --table; "
			"else separate the numbers with blanks");
	if (memchr(in.echo, ';', shown))
		return say(", which holds a semicolon: for a table of key;output lines, run with "
			   "--table; else separate the numbers with blanks");
	return say("");
}

void out_of_range(const integer &t)
{
	if (!t.neg && t.magnitude <= 4294967295u)
		fail_at(in.line, token_col(),
			"integer %s is outside the 32-bit range; an unsigned 32-bit value is "
			"written as its two's complement: write %lld",
			quoted(in.echo, in.echolen).text, (long long)t.magnitude - 4294967296LL);
	fail_at(in.line, token_col(), "integer %s is outside the 32-bit range",
		quoted(in.echo, in.echolen).text);
}

void refuse_key(int p, int k)
{
	fail_at(as_read.line[p], as_read.col[p],
		"case %llu, pair %d: key %d leaves the 32-bit range when shifted by %d; " RUN_FIT,
		(unsigned long long)as_read.number, p + 1, k, SHIFT);
}

void refuse_multiplier(int p)
{
	fail_at(as_read.line[p], as_read.col[p],
		"case %llu, pair %d: shifted key %d minus output %d leaves the 32-bit range; " RUN_FIT,
		(unsigned long long)as_read.number, p + 1, a[p], b[p]);
}

// What follows a count too large for the run, read on without ending it:
// the integers up to WANT, those of the pairs it counts, and, where TABLE
// asks, whether every line from the count's on holds two, up to the end of
// the input, as the lines of a table do. It stops at the WANT-th integer,
// so that a coprocess that sends a case too long hears of it once its
// pairs are sent.
struct following {
	int64_t integers;
	bool table;
};

static following read_on(int64_t want, bool table)
{
	following f{0, table};
	input_bytes bytes;
	for (int c, on_line = 1;;) { // the count is the line's first
		if ((c = peek()) < 0 || c == '\n') {
			f.table &= on_line == 0 || on_line == 2;
			if (c < 0)
				return f;
			take();
			on_line = 0;
			continue;
		}
		if (is_space((unsigned)c)) {
			take();
			continue;
		}
		const integer t = scan_integer(bytes);
		if (!in_32_bits(t) || ((c = peek()) >= 0 && !is_space((unsigned)c))) {
			f.table = false; // no integer: as far as the look goes
			return f;
		}
		on_line++;
		if (++f.integers == want) {
			f.table = false; // the pairs that it counts follow: a count
			return f;
		}
	}
}

void refuse_count(bool fit)
{
	const unsigned long long c = (unsigned long long)as_read.number;
	const following f = read_on(2 * (int64_t)n, c == 1);
	if (f.table) {
		const unsigned long long lines = (unsigned long long)(f.integers + 1) / 2;
		char run[MSGMAX / 2];
		if (lines > NMAX)
			snprintf(
				run, sizeof run,
				"split it into tables of %d lines or fewer and run with --fit --table",
				NMAX);
		else
			snprintf(run, sizeof run, "run with %s",
				 lines > CAP && !fit ? "--fit --table" : "--table");
		fail_at(as_read.countline[1], as_read.countcol[1],
			"the input looks like a table of %llu line%s of a key and its output, not a "
			"case of %d pairs: %s",
			lines, lines == 1 ? "" : "s", n, run);
	}
	char other[MSGMAX / 2];
	if (c == 1)
		snprintf(other, sizeof other, "case 1's count is missing");
	else
		snprintf(
			other, sizeof other,
			"case %llu's count at %llu:%llu is too small or case %llu's count is missing",
			c - 1, (unsigned long long)as_read.countline[(c - 1) & 1],
			(unsigned long long)as_read.countcol[(c - 1) & 1], c);
	char fits[MSGMAX / 2];
	if (fit)
		snprintf(fits, sizeof fits,
			 "at most %d fit with --fit: split a case that long into cases of %d pairs "
			 "or fewer",
			 NMAX, NMAX);
	else if (n <= NMAX)
		snprintf(fits, sizeof fits,
			 "at most %d fit without --fit: run with --fit for one program of up to %d "
			 "pairs",
			 CAP, NMAX);
	else
		snprintf(fits, sizeof fits,
			 "at most %d fit without --fit and %d with it: split a case that long into "
			 "cases of %d pairs or fewer and run with --fit",
			 CAP, NMAX, NMAX);
	if (f.integers < 2 * (int64_t)n)
		fail_at(as_read.countline[c & 1], as_read.countcol[c & 1],
			"%s: %d, taken for a count, is followed by %lld integer%s, not %d pairs",
			other, n, (long long)f.integers, f.integers == 1 ? "" : "s", n);
	fail_at(as_read.countline[c & 1], as_read.countcol[c & 1],
		"case %llu has %d pairs; %s; if %d is not a count, %s", c, n, fits, n, other);
}

count_note count_too_large(void)
{
	count_note note;
	const uint64_t c = as_read.number;
	snprintf(note.text, sizeof note.text, "case %llu's count at %llu:%llu may be too large",
		 (unsigned long long)c, (unsigned long long)as_read.countline[c & 1],
		 (unsigned long long)as_read.countcol[c & 1]);
	return note;
}
