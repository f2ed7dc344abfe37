// mapgen: read cases of key/output pairs from standard input and write, for
// each case, a program for a small stack machine that maps the keys of the
// case to their outputs.
//
// main is one loop of two stages: read_case reads a case into the fixed
// tables, and write_program decides its program and writes it once: the
// steps as the scan chooses them, or with --fit, where they map a key
// wrong, a program of the fitting's (fit.cpp) in their place; with --check
// it hands back what the checker (check.cpp) finds wrong with it. Input and
// output go through fixed buffers and plain read(2) and write(2); nothing
// is allocated. The checker and the fitting hand back values.

// Offsets of 64 bits on every target, so that a file of 2 GiB or more on
// standard input is no failure on a 32-bit machine either.
#define _FILE_OFFSET_BITS 64

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "fit.h"
#include "options.h"
#include "short.h"
#include "sort.h"

// Bytes of input read at a time; any size from 1 up gives the same output
// and messages, and a small one exercises every refill path.
#ifndef MAPGEN_INPUT_BUFFER
#define MAPGEN_INPUT_BUFFER 65536
#endif

enum {
	IBUFSZ = MAPGEN_INPUT_BUFFER,
	OUTSPAN = 128 * 1024, // bytes of programs gathered for one write, at most
	EBUFSZ = 128 * 1024,
	ECHOMAX = 32,  // bytes of a bad token shown in a diagnostic
	MSGMAX = 1024, // bytes of a diagnostic, newline included
	RANKMIN = 8,   // pairs from which a case is ranked rather than scanned
};
static_assert(sizeof(off_t) == 8, "64-bit file offsets");

// What ends every program. The rest of its text is units' (units.h).
static constexpr char EPILOGUE[] = "END\n\n";
// The most bytes a unit writes: its text, with 11 characters at most for
// each number. A plain program, a prologue and a step a pair, fits whole in
// the output buffer after OUTSPAN bytes; one of --fit, which may be long,
// goes out in parts, a unit at a time (put_units).
static constexpr size_t unit_bytes(int k)
{
	size_t len = 0;
	for (const char *t = KIND_TEXT[k]; *t; t++)
		len += *t >= 1 && *t <= 4 ? 11 : 1;
	return len;
}
static constexpr size_t UNITBYTES = [] {
	size_t most = 0;
	for (int k = 0; k < KINDS; k++)
		most = std::max(most, unit_bytes(k));
	return most;
}();
static constexpr size_t PLAINMAX =
	unit_bytes(unit::ADD) + CAP * unit_bytes(unit::STEP) + sizeof EPILOGUE;
static constexpr size_t OBUFSZ = OUTSPAN + std::max(PLAINMAX, UNITBYTES + sizeof EPILOGUE);

// The case table, the step registers, and the steps of the case's plain
// program as the scan chose them (the checker reads them).
static int n, a[CAP], b[CAP];
static int mx, indexx, diff;
static step steps[CAP];

// The reader. [ibuf, ie) holds the bytes from stream offset in.base on, and
// *ie is a NUL sentinel that stops the byte loops at the end of the data; ip
// is the next byte. (The cursor stays out of the struct, so that the
// compiler need not reload it after every store into the struct.) The rest
// says where the last token lay, for messages.
static unsigned char ibuf[IBUFSZ + 1];
static const unsigned char *ip = ibuf, *ie = ibuf;
static struct {
	uint64_t base;
	bool eof;
	uint64_t line, linestart;    // the current line and its stream offset
	uint64_t tok;                // stream offset of the last token
	uint64_t endline, endcol;    // just past the last token, for an early end
	unsigned char echo[ECHOMAX]; // the first bytes of the current token
	uint64_t echolen;            // its length so far, capped at ECHOMAX + 1
} in = {0, false, 1, 0, 0, 0, 0, {}, 0};

// The current case as read: its number, from 1, where its count lay and
// where the count of the case before it did (of a table, its first pair),
// each key, and where the keys of its first CAP pairs lay (no message names
// a later one); and, of a case longer than CAP (only --fit takes one), each
// output.
static struct {
	uint64_t number;
	uint64_t countline[2], countcol[2]; // of this case and the one before, by parity
	int key[NMAX];
	uint64_t line[CAP], col[CAP];
	int out[NMAX];
} as_read;

// The writer: standard output's buffer, and standard error's, where
// diagnostics and --check's lines wait to go out right after the programs
// before them (flush_out), so that a line follows its program without a
// write of its own. (The buffer of lines is no larger than that of the
// programs: its pages count in the peak memory of --check on cases that are
// all wrong.)
static struct {
	char buf[OBUFSZ];
	size_t len;
} out;
static struct {
	char buf[EBUFSZ];
	size_t len;
} err;

// Writes LEN bytes at P to descriptor FD; false, with errno set, on failure.
static bool write_all(int fd, const char *p, size_t len)
{
	while (len > 0) {
		ssize_t w = write(fd, p, len);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0) {
			errno = w < 0 ? errno : EIO;
			return false;
		}
		p += w;
		len -= (size_t)w;
	}
	return true;
}

static bool flush_err(void)
{
	bool ok = write_all(2, err.buf, err.len);
	err.len = 0;
	return ok;
}

// Ends the run on a failed system call, after the diagnostics before it.
[[noreturn, gnu::cold]] static void die(const char *what, int e)
{
	(void)flush_err();
	dprintf(2, "mapgen: %s: %s\n", what, strerror(e));
	exit(1);
}

// Hands out the programs written so far, then the lines about them. A line
// that cannot be written ends the run with status 1, as any failed write
// does, with nowhere to say so.
static void flush_out(void)
{
	if (!write_all(1, out.buf, out.len))
		die("write error", errno);
	out.len = 0;
	if (!flush_err())
		exit(1);
}

// Adds the message to standard error's buffer as one line, cut to MSGMAX
// bytes.
__attribute__((format(printf, 1, 2))) static void message(const char *fmt, ...)
{
	if (sizeof err.buf - err.len < MSGMAX)
		flush_out();
	va_list ap;
	va_start(ap, fmt);
	int len = vsnprintf(err.buf + err.len, MSGMAX - 1, fmt, ap); // room for the newline
	va_end(ap);
	err.len += std::min<size_t>(len < 0 ? 0 : (size_t)len, MSGMAX - 2);
	err.buf[err.len++] = '\n';
}

// Closes standard output: only now is the last write known to have landed.
// A standard output that was closed from the start is no failure when nothing
// had to be written (a write would have failed first).
static void close_out(void)
{
	if (close(1) != 0 && errno != EBADF)
		die("write error", errno);
}

// The start of every message about the input, "mapgen: <stdin>:LINE:COLUMN: ",
// the line and the byte column given as unsigned long long.
#define AT "mapgen: <stdin>:%llu:%llu: "

// What a message says of a case that --fit writes right.
#define RUN_FIT "run with --fit for a right program"

// Reports bad input, which ends the run: after the programs of the cases
// before it, of which nothing of the current case is part.
[[noreturn, gnu::cold]] __attribute__((format(printf, 3, 4))) static void
fail_at(uint64_t l, uint64_t c, const char *fmt, ...)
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

// The byte column of the last token, which lies on the current line.
static uint64_t token_col(void)
{
	return in.tok - in.linestart + 1;
}

// ' ', \t, \n, \v, \f and \r: a test of one bit.
static bool is_space(unsigned c)
{
	return c <= ' ' && (0x100003e00u >> c & 1);
}

// Waits for more input, after handing out what is written so far so that a
// coprocess sees each program before mapgen blocks. False at the end.
static bool refill(void)
{
	if (in.eof)
		return false;
	flush_out();
	in.base += (uint64_t)(ie - ibuf);
	ssize_t r;
	do
		r = read(0, ibuf, IBUFSZ);
	while (r < 0 && errno == EINTR);
	if (r < 0)
		die("read error", errno);
	ip = ibuf;
	ie = ibuf + r;
	ibuf[r] = 0;
	in.eof = r == 0;
	return r > 0;
}

static void echo_keep(const unsigned char *from, const unsigned char *to)
{
	for (; from < to && in.echolen <= ECHOMAX; from++)
		if (in.echolen++ < ECHOMAX)
			in.echo[in.echolen - 1] = *from;
}

// LEN bytes at S, quoted, with bytes outside printable ASCII escaped and
// anything past ECHOMAX bytes cut short.
static const char *quoted(const unsigned char *s, uint64_t len)
{
	static char text[ECHOMAX * 4 + 8];
	char *o = text;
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
	return text;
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

// What the bad token in echo is, with what to do, where an editor or a copy
// from a document made it: a byte order mark, UTF-16, a typographic dash for
// a minus sign, numbers joined by a comma or a semicolon (but with
// SEPARATED, where those separate numbers). Empty for any other.
static const char *what_it_is(bool separated = false)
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
		return ", which starts with a UTF-8 byte order mark: save the file without it";
	if (starts("\xff\xfe", 2) || starts("\xfe\xff", 2) ||
	    (in.echolen >= 2 && (wide(in.echo[0], in.echo[1]) || wide(in.echo[1], in.echo[0]))))
		return ", which looks like UTF-16 text: save the file as ASCII";
	if (starts("\xe2\x88\x92", 3) || starts("\xe2\x80\x93", 3))
		return ", which starts with a typographic dash: write - for a minus sign";
	if (separated)
		return "";
	if (thousands(shown)) {
		static char text[ECHOMAX + 64];
		char digits[ECHOMAX + 1], *o = digits;
		for (size_t i = 0; i < shown; i++)
			if (in.echo[i] != ',')
				*o++ = (char)in.echo[i];
		*o = 0;
		snprintf(text, sizeof text, ", which looks like thousands separators: write %s",
			 digits);
		return text;
	}
	if (memchr(in.echo, ',', shown))
		return ", which holds a comma: for a table of key,output lines, run with --table; "
		       "else separate the numbers with blanks";
	if (memchr(in.echo, ';', shown))
		return ", which holds a semicolon: for a table of key;output lines, run with "
		       "--table; else separate the numbers with blanks";
	return "";
}

// Reports the token in echo, whose magnitude is U (saturated at 2^32), as
// outside 32 bits; with what to write for an unsigned 32-bit value, as hash
// values are often printed.
[[noreturn, gnu::cold]] static void out_of_range(bool neg, uint64_t u)
{
	if (!neg && u <= 4294967295u)
		fail_at(in.line, token_col(),
			"integer %s is outside the 32-bit range; an unsigned 32-bit value is "
			"written as its two's complement: write %lld",
			quoted(in.echo, in.echolen), (long long)u - 4294967296LL);
	fail_at(in.line, token_col(), "integer %s is outside the 32-bit range",
		quoted(in.echo, in.echolen));
}

// Reads the next integer into *v and notes where it started: any token, across
// input blocks. Returns false at the end of the input; ends the run on a token
// that is no 32-bit integer.
[[gnu::noinline]] static bool read_token(int *v)
{
	// Here the last token ends, should the input end before the next.
	in.endline = in.line;
	in.endcol = in.base + (uint64_t)(ip - ibuf) - in.linestart + 1;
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
	in.tok = in.base + (uint64_t)(ip - ibuf);
	in.echolen = 0;

	const unsigned char *tok = ip;
	bool neg = *ip == '-';
	if (*ip == '-' || *ip == '+')
		ip++;
	// Saturates just past the largest magnitude, so that any number of
	// digits is read in constant space.
	uint64_t u = 0;
	bool digits = false;
	for (;;) {
		const unsigned char *d = ip;
		for (unsigned c; (c = *ip - '0') < 10; ip++) {
			u = u * 10 + c;
			if (u > 4294967295u)
				u = 4294967296u;
		}
		digits |= ip != d;
		if (ip < ie)
			break;
		echo_keep(tok, ip);
		tok = ibuf;
		if (!refill())
			break;
	}
	if (!digits || (ip < ie && !is_space(*ip))) {
		// Take in enough of the rest of the token to show it.
		while (in.echolen <= ECHOMAX) {
			while (ip < ie && !is_space(*ip))
				ip++;
			echo_keep(tok, ip);
			if (ip < ie || !refill())
				break;
			tok = ibuf;
		}
		fail_at(in.line, token_col(), "expected an integer, found %s%s",
			quoted(in.echo, in.echolen), what_it_is());
	}
	if (u > (neg ? 2147483648u : 2147483647u)) {
		echo_keep(tok, ip);
		out_of_range(neg, u);
	}
	*v = neg ? (int)(-(int64_t)u) : (int)u;
	return true;
}

// The same, fast for the usual token: blanks, then a short integer that ends
// inside the buffer. Everything else, including the end of the buffer (the
// sentinel is neither blank nor digit), goes to read_token from where the
// last token ended; so the line count is kept here until the token is read.
// The branches here are the ones usual input predicts well; a sign, say, is
// taken by a branch rather than arithmetic on the pointer, which would make
// every token wait for the byte before it. The digit loop checks for
// overflow once, by the count of digits, not at every digit. Without PLACED,
// as for an output, whose place no message names, the token's place is not
// noted (read_token notes it for its own messages).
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
	const unsigned char *tok = p;
	bool neg = false;
	if (*p == '-' || *p == '+') [[unlikely]] {
		neg = *p == '-';
		p++;
	}
	const unsigned char *d = p;
	uint64_t u = 0;
	for (uint64_t c; (c = *p - (uint64_t)'0') < 10; p++)
		u = u * 10 + c;
	if (p == d || p - d > 18 || !is_space(*p) || u > 2147483647u + neg)
		return read_token(v);
	in.line = ln;
	in.linestart = ls;
	if (PLACED)
		in.tok = in.base + (uint64_t)(tok - ibuf);
	ip = p;
	*v = neg ? (int)(-(int64_t)u) : (int)u;
	return true;
}

// The refusals of a plain run, which end it: pair P's key leaves 32 bits
// when shifted, or its shifted key in a minus its output does.
[[noreturn, gnu::cold]] static void refuse_key(int p, int k)
{
	fail_at(as_read.line[p], as_read.col[p],
		"case %llu, pair %d: key %d leaves the 32-bit range when shifted by %d; " RUN_FIT,
		(unsigned long long)as_read.number, p + 1, k, SHIFT);
}

[[noreturn, gnu::cold]] static void refuse_multiplier(int p)
{
	fail_at(as_read.line[p], as_read.col[p],
		"case %llu, pair %d: shifted key %d minus output %d leaves the 32-bit range; " RUN_FIT,
		(unsigned long long)as_read.number, p + 1, a[p], b[p]);
}

static int peek(void);
static void take(void);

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
		bool neg = c == '-';
		if (c == '-' || c == '+')
			take();
		uint64_t u = 0;
		int digits = 0;
		for (; (c = peek()) >= '0' && c <= '9'; take(), digits++)
			u = std::min<uint64_t>(u * 10 + (uint64_t)(c - '0'), 1ull << 32);
		if (digits == 0 || (c >= 0 && !is_space((unsigned)c)) || u > 2147483647u + neg) {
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

// A count above CAP without FIT, or above NMAX: a case too long, where
// the pairs it counts follow; else a number taken for a count because the
// count before it is missing or too small, or, where it is the first number
// of an input whose lines hold two each, the first key of a table.
[[noreturn, gnu::cold]] static void refuse_count(bool fit)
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

// What a message says where the input ends inside a case: the case's count
// may be too large, and where it is.
static const char *count_too_large(void)
{
	static char text[128];
	const uint64_t c = as_read.number;
	snprintf(text, sizeof text, "case %llu's count at %llu:%llu may be too large",
		 (unsigned long long)c, (unsigned long long)as_read.countline[c & 1],
		 (unsigned long long)as_read.countcol[c & 1]);
	return text;
}

// What read_case hands on: whether it read a case, and whether a plain run
// refuses it, which only --fit lets through: a key of it leaves 32 bits
// when shifted, or it holds more than CAP pairs.
struct case_read {
	bool read, refused;
};

// Reads the case's pairs: each key into as_read.key, with where it lay, and
// each output into OUTS. With SHIFTED, each key also goes into a, shifted;
// a key that leaves 32 bits so ends the run, but with FIT. True for such a
// key.
template <bool SHIFTED> static bool read_pairs(int *outs, bool fit)
{
	bool refused = false;
	for (int i = 0; i < n; i++) {
		if (!read_int(&as_read.key[i]))
			fail_at(in.endline, in.endcol,
				"input ends inside case %llu: expected %d pair%s, found %d; %s",
				(unsigned long long)as_read.number, n, n == 1 ? "" : "s", i,
				count_too_large());
		if (SHIFTED || i < CAP) {
			as_read.line[i] = in.line;
			as_read.col[i] = token_col();
		}
		if (SHIFTED && __builtin_add_overflow(as_read.key[i], SHIFT, &a[i])) [[unlikely]] {
			if (!fit)
				refuse_key(i, as_read.key[i]);
			refused = true;
		}
		if (!read_int<false>(&outs[i]))
			fail_at(in.endline, in.endcol,
				"input ends inside case %llu: pair %d has a key but no output; %s",
				(unsigned long long)as_read.number, i + 1, count_too_large());
	}
	return refused;
}

// Reads a case into the tables: its count, then its pairs, each key shifted
// as it is read. Nothing is read at the count of 0, or at the end of an
// input that holds no integer. A key that leaves 32 bits when shifted ends
// the run, and so does a case longer than CAP, but with FIT; a case longer
// than NMAX always. The slots of a longer case take the outputs of its
// first CAP pairs.
static case_read read_case(bool fit)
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
		c.refused = read_pairs<true>(b, fit);
		return c;
	}
	read_pairs<false>(as_read.out, fit);
	std::copy(as_read.out, as_read.out + CAP, b);
	c.refused = true;
	return c;
}

// The table reader (--table). The byte at the cursor, after a refill where
// the buffer is spent; -1 at the end of the input.
static int peek(void)
{
	return ip < ie || refill() ? *ip : -1;
}

// Takes the byte at the cursor, which is not the end, and counts the line
// it ends.
static void take(void)
{
	if (*ip++ == '\n') {
		in.line++;
		in.linestart = in.base + (uint64_t)(ip - ibuf);
	}
}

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

// A token of a table line starts at the cursor: its place, for messages.
static void start_token(void)
{
	in.tok = in.base + (uint64_t)(ip - ibuf);
	in.echolen = 0;
}

// Takes the byte C at the cursor into the token, and into echo where there
// is room.
static void take_into_token(int c)
{
	if (in.echolen++ < ECHOMAX)
		in.echo[in.echolen - 1] = (unsigned char)c;
	take();
}

// The column of the cursor.
static uint64_t cursor_col(void)
{
	return in.base + (uint64_t)(ip - ibuf) - in.linestart + 1;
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
		fail_at(in.line, token_col(), "expected an integer, found %s", quoted(&sep, 1));
	}
	// A sign, then digits, their value saturating past 2^32.
	bool neg = c == '-', number = true;
	uint64_t u = 0, digits = 0;
	while (!ends_field(c = peek())) {
		take_into_token(c);
		if (c >= '0' && c <= '9')
			u = std::min<uint64_t>(u * 10 + (uint64_t)(c - '0'), 1ull << 32), digits++;
		else
			number &= in.echolen == 1 && (c == '-' || c == '+');
	}
	if (!number || digits == 0)
		fail_at(in.line, token_col(), "expected an integer, found %s%s",
			quoted(in.echo, in.echolen), what_it_is(true));
	if (u > (neg ? 2147483648u : 2147483647u))
		out_of_range(neg, u);
	*v = neg ? (int)(-(int64_t)u) : (int)u;
}

// The fast form of a field: an integer of at most 18 digits at P, in 32
// bits, that ends where a field ends inside the buffer. Leaves P past it;
// false for anything else, which table_int then reads or refuses.
static bool table_int_fast(const unsigned char *&p, int *v)
{
	bool neg = *p == '-';
	const unsigned char *d = p + (*p == '-' || *p == '+');
	uint64_t u = 0;
	const unsigned char *e = d;
	for (uint64_t c; (c = *e - (uint64_t)'0') < 10; e++)
		u = u * 10 + c;
	if (e == d || e - d > 18 ||
	    !(is_blank(*e) || *e == ',' || *e == ';' || *e == '\r' || *e == '\n') ||
	    u > 2147483647u + neg)
		return false;
	*v = neg ? (int)(-(int64_t)u) : (int)u;
	p = e;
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

// Reads the rest of the input as one case with --table: a pair a line, its
// key and its output separated by blanks or tabs, or by one comma or
// semicolon with blanks around it; blank lines are passed over, and so is a
// first line that starts with no number, a header. The pairs go where
// read_case puts them; a case of more than CAP pairs needs FIT, and of more
// than NMAX ends the run, at the first pair past them.
static case_read read_table(bool fit)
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
			if (digit && *what_it_is(true))
				fail_at(in.line, token_col(), "expected an integer, found %s%s",
					quoted(in.echo, in.echolen), what_it_is(true));
			if (digit)
				fail_at(in.line, token_col(),
					"expected a key and its output, found %s: a first line that "
					"starts with no number is a header, which holds no digit",
					quoted(in.echo, in.echolen));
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
				quoted(in.echo, in.echolen));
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
		c.refused = true;
		return c;
	}
	std::copy(as_read.out, as_read.out + n, b);
	for (int i = 0; i < n; i++)
		if (__builtin_add_overflow(as_read.key[i], SHIFT, &a[i])) [[unlikely]] {
			if (!fit)
				refuse_key(i, as_read.key[i]);
			c.refused = true;
		}
	return c;
}

// The outputs of the current case's pairs.
static const int *outputs(void)
{
	return n > CAP ? as_read.out : b;
}

// The scan: the largest value above -1 in slots 0 to n-1 of a and the lowest
// slot holding it, into mx and indexx; with no value above -1, mx is -1 and
// indexx stays. One pass without a branch on the values, which short cases
// would mispredict; kept rolled, as Clang turns the selects of an unrolled
// pass into branches.
static void scan(void)
{
	int m = -1, at = indexx;
#pragma GCC unroll 1
	for (int i = 0; i < n; i++) {
		int v = a[i];
		at = v > m ? i : at;
		m = v > m ? v : m;
	}
	mx = m;
	indexx = at;
}

// The case's slots by their values in a, largest first and equal values by
// slot: sorted, not counted pair by pair, which took n times n comparisons
// in one tight loop whose speed hung on where it landed.
struct ranking {
	int order[CAP];
};
static ranking rank_slots(void)
{
	ranking r;
	uint64_t by[CAP];
	for (int i = 0; i < n; i++)
		by[i] = largest_first_key(a[i], i);
	sort_keys(by, n);
	for (int i = 0; i < n; i++)
		r.order[i] = slot_of(by[i]);
	return r;
}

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

// Writes a step that divides by DIVISOR and multiplies by MULTIPLIER at o:
// every step of a plain program is written here.
[[gnu::always_inline]] static inline char *put_step(char *o, int divisor, int multiplier)
{
	const int v[] = {divisor, multiplier};
	return put_unit<unit::STEP>(o, v);
}

// Writes the program P, a program of --fit, to the output buffer. A long
// one goes out as it is written, whenever the buffer holds OUTSPAN bytes,
// so that the buffer's pages in use stay few.
static void put_units(const units &p)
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

// Writes the plain program of the case at o, its prologue, which adds the
// key shift, the steps in steps and the epilogue, and returns its end.
[[gnu::always_inline]] static inline char *put_plain(char *o)
{
	const int shift[] = {SHIFT};
	o = put_unit<unit::ADD>(o, shift);
	for (int s = 0; s < n; s++)
		o = put_step(o, steps[s].divisor, steps[s].multiplier);
	return put(o, EPILOGUE);
}

// Step S of the case, once chosen (into mx and indexx): its multiplier,
// then its slot takes its output. False where the multiplier leaves 32
// bits, which ends the run, but with FIT. A slot keeps a == b once chosen,
// so only a slot of this case, on its first choice, can overflow here.
static inline bool take_step(int s, bool fit)
{
	if (__builtin_sub_overflow(a[indexx], b[indexx], &diff)) [[unlikely]] {
		if (!fit)
			refuse_multiplier(indexx);
		return false;
	}
	a[indexx] = b[indexx];
	steps[s] = {mx, diff, indexx};
	return true;
}

// What make_steps gives where a multiplier leaves 32 bits: the steps made
// are dropped, and indexx is FOUND, as the case found it.
static bool refused(int found)
{
	indexx = found;
	return false;
}

// Makes the case's steps into steps, as the scan chooses them; false, with
// indexx as the case found it, where a multiplier leaves 32 bits (with FIT).
// A case of RANKMIN pairs or more is ranked once, and walked: while the
// values in a are the keys of order[next] on and the outputs of the slots
// chosen before, of which top is the largest (the lowest slot on a tie; -1
// while none is chosen), the largest value is the next key or the output
// in top, so two slots are compared instead of n. A step that finds nothing
// above -1 works on an older slot, which may change any value of the case,
// so from there on every step scans. (A step consumes a key or takes top
// again, so next stays below n.)
static bool make_steps(bool fit)
{
	const int found = indexx;
	int s = 0;
	if (n >= RANKMIN) {
		const ranking r = rank_slots();
		for (int next = 0, top = -1; s < n; s++) {
			int k = r.order[next];
			bool again = top >= 0 && (a[top] > a[k] || (a[top] == a[k] && top < k));
			int c = again ? top : k;
			if (a[c] <= -1)
				break;
			mx = a[c];
			indexx = c;
			if (!again) {
				next++;
				if (top < 0 || b[k] > b[top] || (b[k] == b[top] && k < top))
					top = k;
			}
			if (!take_step(s, fit))
				return refused(found);
		}
	}
	for (; s < n; s++) {
		scan();
		if (!take_step(s, fit))
			return refused(found);
	}
	return true;
}

// What --check needs of a case once its program is written: the first pair
// whose key the program maps wrong (-1: none), what the key gives, and
// whether the program is one of --fit, which is never wrong but by a fault
// of mapgen.
struct verdict {
	int pair;
	bool fitted;
	char why[MSGMAX - 64]; // and room in the message for what goes before it
};

// Writes U, a program of --fit or --short for the case; with CHECK, judges
// it.
static void write_units(bool check, const units &u, verdict &v)
{
	put_units(u);
	v.fitted = true;
	if (check)
		v.pair = check_units(n, as_read.key, outputs(), u, v.why, sizeof v.why);
}

// The lines of the program U, "END" included.
static int lines_of(const units &u)
{
	int lines = 1;
	for (int i = 0; i < u.len; i++)
		lines += unit_lines(u.u[i].op);
	return lines;
}

// Writes the fitted or general program of the case, whose measure is M, in
// place of a plain program that is wrong or refused, or with SHORTEST a
// shorter program of --short where there is one; with CHECK, judges it.
[[gnu::noinline]] static void write_fitted(bool check, bool shortest, const measure &m, verdict &v)
{
	const units u = fit_program(n, as_read.key, outputs(), m);
	units s;
	write_units(check,
		    shortest && short_program(n, as_read.key, outputs(), lines_of(u), s) ? s : u,
		    v);
}

// Writes the program of --short for the case in place of its right plain
// program, where it has one shorter than that; false where not.
[[gnu::noinline]] static bool write_short(bool check, verdict &v)
{
	units s;
	const int plain = unit_lines(unit::ADD) + n * unit_lines(unit::STEP) + 1;
	if (!short_program(n, as_read.key, b, plain, s))
		return false;
	write_units(check, s, v);
	return true;
}

// The second stage: decides the case's program and writes it, once. That
// is the plain program, of the steps as the scan chooses them, but with
// --fit where it maps a key wrong or a plain run refuses the case (REFUSED:
// a key that leaves 32 bits when shifted; or a multiplier that does), which
// gets a program of --fit in its place. A refused case gets no steps: its
// slots take their outputs, as a right program leaves them, and indexx
// stays as the case found it; one whose steps map a key wrong leaves them
// as its steps did. With --short, which is --fit in all but this, a
// program of --short takes the place of the one --fit writes where it is
// shorter; the tables go as with --fit. Nothing of the case is written
// before its program is decided, so a run that a plain case ends leaves
// nothing of it behind. With --check, it hands back what is wrong with the
// program written.
static verdict write_program(const options &opt, bool refused)
{
	verdict v;
	v.pair = -1, v.fitted = false;
	if (out.len > OUTSPAN)
		flush_out();
	// With --fit or --check, a case with pairs is measured: one that keeps
	// the rule has a right program, and the checker judges the others.
	const bool judged = (opt.fit || opt.check) && n > 0;
	const measure m = judged ? measure_case(n, as_read.key, outputs()) : measure{};
	const bool stepped = !refused && make_steps(opt.fit);
	if (stepped && judged && !m.keeps_rule)
		v.pair = check_program(n, as_read.key, b, steps, opt.fit ? nullptr : v.why,
				       opt.fit ? 0 : sizeof v.why);
	if (stepped && (!opt.fit || v.pair < 0)) {
		if (!(opt.shortest && n > 0 && write_short(opt.check, v)))
			out.len = (size_t)(put_plain(out.buf + out.len) - out.buf);
		return v;
	}
	// A case a plain run refuses leaves its slots as a right program would;
	// one whose steps map a key wrong, as its steps left them.
	if (!stepped)
		for (int i = 0; i < std::min<int>(n, CAP); i++)
			a[i] = b[i];
	v.pair = -1;
	write_fitted(opt.check, opt.shortest, m, v);
	return v;
}

// Says what --check found wrong with the program of the current case.
// (A pair past CAP, of which no place is kept, is placed at its case's
// count, or a table's first pair.)
static void report(const verdict &v)
{
	const int p = v.pair;
	const uint64_t c = as_read.number & 1;
	if (v.fitted)
		message(AT
			"case %llu, pair %d: %s; the program that --fit wrote is wrong: a fault in "
			"mapgen",
			(unsigned long long)(p < CAP ? as_read.line[p] : as_read.countline[c]),
			(unsigned long long)(p < CAP ? as_read.col[p] : as_read.countcol[c]),
			(unsigned long long)as_read.number, p + 1, v.why);
	else
		message(AT "case %llu, pair %d: %s; " RUN_FIT, (unsigned long long)as_read.line[p],
			(unsigned long long)as_read.col[p], (unsigned long long)as_read.number,
			p + 1, v.why);
}

// Writes TEXT to standard output and ends the run with status 0, or 1 if
// the write fails.
[[noreturn]] static void put_and_exit(const char *text)
{
	out.len = strlen(text);
	memcpy(out.buf, text, out.len);
	flush_out();
	close_out();
	exit(0);
}

// The command line, as options.cpp reads it: --help and --version answered,
// a mistake refused with a hint at --help.
static options read_options(int argc, char **argv)
{
	const options opt = parse_options(argc, argv);
	if (opt.answer)
		put_and_exit(opt.answer);
	if (opt.operand && !opt.bad) {
		// A name that the shell takes as it is, or FILE.
		const char *name = opt.operand;
		bool plain = *name != 0 && *name != '-' &&
			     strspn(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
					  "0123456789._/+-") == strlen(name);
		message("mapgen: unexpected argument %s; to read cases from a file: mapgen%s%s%s < %s",
			quoted((const unsigned char *)name, strlen(name)),
			opt.shortest ? " --short" : opt.fit ? " --fit" : "",
			opt.check ? " --check" : "", opt.table ? " --table" : "",
			plain ? name : "FILE");
	}
	if (opt.operand || opt.bad) {
		message("Try 'mapgen --help' for more information.");
		(void)flush_err();
		exit(2);
	}
	return opt;
}

// Leaves a regular file's offset just past the last token read, so that the
// rest of the file is there for whoever reads it next.
static void give_back_input(void)
{
	struct stat st;
	if (ie == ip)
		return;
	if (fstat(0, &st) != 0)
		die("seek error", errno);
	if (S_ISREG(st.st_mode) && lseek(0, -(off_t)(ie - ip), SEEK_CUR) < 0)
		die("seek error", errno);
}

int main(int argc, char **argv)
{
	const options opt = read_options(argc, argv);
	bool wrong = false;
	for (case_read c; (c = opt.table ? read_table(opt.fit) : read_case(opt.fit)).read;) {
		const verdict v = write_program(opt, c.refused);
		if (v.pair >= 0) {
			report(v);
			wrong = true;
		}
	}
	// The programs go out first: a failed seek must not lose them.
	flush_out();
	give_back_input();
	close_out();
	return wrong ? 3 : 0;
}
