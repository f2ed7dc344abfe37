// mapgen: read cases of key/output pairs from standard input and write, for
// each case, a program for a small stack machine that maps the keys of the
// case to their outputs.
//
// main is one loop of two stages: read_case reads a case into the fixed
// tables, write_program makes its steps as the scan chooses them and writes
// its program. Input and output go through fixed buffers and plain read(2)
// and write(2); nothing is allocated. With --fit or --check, judge hands the
// case and its steps to the checker (check.cpp) and the fitting (fit.cpp),
// which hand back values: what is wrong with a program, or the program to
// write in place of a wrong one.

// Offsets of 64 bits on every target, so that a file of 2 GiB or more on
// standard input is no failure on a 32-bit machine either.
#define _FILE_OFFSET_BITS 64

#include <algorithm>
#include <bit>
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

// Bytes of input read at a time; any size from 1 up gives the same output
// and messages, and a small one exercises every refill path.
#ifndef MAPGEN_INPUT_BUFFER
#define MAPGEN_INPUT_BUFFER 65536
#endif

enum {
	IBUFSZ = MAPGEN_INPUT_BUFFER,
	OBUFSZ = 128 * 1024,
	ECHOMAX = 32,  // bytes of a bad token shown in a diagnostic
	MSGMAX = 1024, // bytes of a diagnostic, newline included
	RANKMIN = 8,   // pairs from which a case is ranked rather than scanned
};
static_assert(sizeof(off_t) == 8, "64-bit file offsets");

// The program text around the numbers. The prologue's number is SHIFT.
static constexpr char PROLOGUE[] = "NUM 1000\nADD\n", DUP_NUM[] = "DUP\nNUM ",
		      DIV_NUM[] = "\nDIV\nNUM ", MUL_SUB[] = "\nMUL\nSUB\n", EPILOGUE[] = "END\n\n";
// A number is 11 characters at most, a line 16 bytes. A whole program fits
// in the output buffer: a plain one, or one of --fit, whose longest unit is
// a test of ten lines.
static constexpr size_t STEPMAX =
	sizeof DUP_NUM - 1 + 11 + sizeof DIV_NUM - 1 + 11 + sizeof MUL_SUB - 1;
static constexpr size_t PROGMAX = UNITMAX * 10 * (sizeof "NUM -2147483648") + sizeof EPILOGUE;
static_assert(PROGMAX >= sizeof PROLOGUE + CAP * STEPMAX + sizeof EPILOGUE && OBUFSZ >= PROGMAX);
static constexpr int prologue_number()
{
	int v = 0;
	for (const char *p = PROLOGUE + sizeof "NUM " - 1; *p != '\n'; p++)
		v = v * 10 + (*p - '0');
	return v;
}
static_assert(prologue_number() == SHIFT, "the prologue adds the key shift");

// The case table and the step registers.
static int n, a[CAP], b[CAP];
static int mx, indexx, diff;

// The reader. [ibuf, ie) holds the bytes from stream offset in.base on, and
// *ie is a NUL sentinel that stops the byte loops at the end of the data; ip
// is the next byte. (The cursor stays out of the struct: in it, the reading
// loops took 1.6% more instructions on cases of a few pairs.) The rest says
// where the last token lay, for messages.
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
// where the count of the case before it did, and each key and where it lay.
static struct {
	uint64_t number;
	uint64_t countline[2], countcol[2]; // of this case and the one before, by parity
	int key[CAP];
	uint64_t line[CAP], col[CAP];
} as_read;

// The writer: standard output's buffer, and standard error's, where
// diagnostics and --check's lines wait to go out right after the programs
// before them (flush_out), so that a line follows its program without a
// write of its own. (Twice as large, the buffer of lines took the peak
// memory of --check on cases that are all wrong past 1.8 MiB at times.)
static struct {
	char buf[OBUFSZ];
	size_t len;
	step steps[CAP]; // of the program written last, for the checker
} out;
static struct {
	char buf[OBUFSZ];
	size_t len;
} err;

// A case of RANKMIN pairs or more is ranked once: order lists its slots
// largest key first, equal keys by slot. While walk holds, the values in a
// are exactly these: the keys of order[next] on, and the outputs of the
// slots chosen before, of which top is the largest (the lowest slot on a
// tie; -1 while none is chosen). See choose().
static struct {
	int order[CAP];
	int v[CAP + 1]; // the values ranked, padded (see rank_padded)
	int next, top;
	bool walk;
} rank;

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

// What the bad token in echo is, with what to do, where an editor or a copy
// from a document made it: a byte order mark, UTF-16, a typographic dash for
// a minus sign, numbers joined by a comma or a semicolon. Empty for any other.
static const char *what_it_is(void)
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
	if (memchr(in.echo, ',', shown))
		return ", which holds a comma: separate the numbers with blanks";
	if (memchr(in.echo, ';', shown))
		return ", which holds a semicolon: separate the numbers with blanks";
	return "";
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
			if (u > 2147483648u)
				u = 2147483649u;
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
		fail_at(in.line, token_col(), "integer %s is outside the 32-bit range",
			quoted(in.echo, in.echolen));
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
// every token wait for the byte before it. The digit loop is faster than
// std::from_chars, which checks for overflow at every digit.
static inline bool read_int(int *v)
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

// A count above CAP: a case too long, or a number read as a count because
// the count before it is missing or too small.
[[noreturn, gnu::cold]] static void refuse_count(void)
{
	const unsigned long long c = (unsigned long long)as_read.number;
	char other[MSGMAX / 2];
	if (c == 1)
		snprintf(other, sizeof other, "case 1's count is missing");
	else
		snprintf(
			other, sizeof other,
			"case %llu's count at %llu:%llu is too small or case %llu's count is missing",
			c - 1, (unsigned long long)as_read.countline[(c - 1) & 1],
			(unsigned long long)as_read.countcol[(c - 1) & 1], c);
	fail_at(as_read.countline[c & 1], as_read.countcol[c & 1],
		"case %llu has %d pairs; at most %d fit: split a case that long into cases of %d "
		"pairs or fewer; if %d is not a count, %s",
		c, n, CAP, CAP, n, other);
}

// What read_case hands on: whether it read a case, and the first pair
// whose key leaves 32 bits when shifted (-1: none), which only --fit lets
// through.
struct case_read {
	bool read;
	int refused;
};

// Reads a case into the tables: its count, then its pairs, each key shifted
// as it is read. Nothing is read at the count of 0, or at the end of an
// input that holds no integer. A key that leaves 32 bits when shifted ends
// the run, but with FIT.
static case_read read_case(bool fit)
{
	case_read c{false, -1};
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
	if (n > CAP)
		refuse_count();
	for (int i = 0; i < n; i++) {
		if (!read_int(&as_read.key[i]))
			fail_at(in.endline, in.endcol,
				"input ends inside case %llu: expected %d pair%s, found %d",
				(unsigned long long)as_read.number, n, n == 1 ? "" : "s", i);
		as_read.line[i] = in.line;
		as_read.col[i] = token_col();
		if (__builtin_add_overflow(as_read.key[i], SHIFT, &a[i])) [[unlikely]] {
			if (!fit)
				refuse_key(i, as_read.key[i]);
			c.refused = c.refused < 0 ? i : c.refused;
		}
		if (!read_int(&b[i]))
			fail_at(in.endline, in.endcol,
				"input ends inside case %llu: pair %d has a key but no output",
				(unsigned long long)as_read.number, i + 1);
	}
	return c;
}

// The scan: the largest value above -1 in slots 0 to n-1 of a and the lowest
// slot holding it, into mx and indexx; with no value above -1, mx is -1 and
// indexx stays. One pass without a branch on the values, which short cases
// would mispredict.
static void scan(void)
{
	int m = -1, at = indexx;
	for (int i = 0; i < n; i++) {
		bool gt = a[i] > m;
		m = gt ? a[i] : m;
		at = gt ? i : at;
	}
	mx = m;
	indexx = at;
}

// Ranks the case's slots by their values in rank.v, padded up to M with
// INT_MIN (which counts as below every value): a slot's place is the number
// of slots with a larger value, and slots with equal values share it and take
// the places from there in slot order. The count runs to the constant M, so
// that it needs no loop for a remainder: compilers turn it into vector code
// by themselves, GCC at -O2 too (at n = 111, 3 times as fast as a count to
// n there).
template <int M> static void rank_padded(void)
{
	for (int i = 0; i < n; i++) {
		int at = 0;
		for (int j = 0; j < M; j++)
			at += rank.v[j] > rank.v[i];
		while (rank.order[at] != -1)
			at++;
		rank.order[at] = i;
	}
}

// Fills rank.order with the case's slots by their values in a, largest first
// and equal values by slot.
static void rank_slots(void)
{
	int m = n <= 16 ? 16 : n <= 32 ? 32 : n <= 64 ? 64 : CAP + 1;
	for (int i = 0; i < n; i++) {
		rank.v[i] = a[i];
		rank.order[i] = -1;
	}
	for (int i = n; i < m; i++)
		rank.v[i] = INT_MIN;
	if (m == 16)
		rank_padded<16>();
	else if (m == 32)
		rank_padded<32>();
	else if (m == 64)
		rank_padded<64>();
	else
		rank_padded<CAP + 1>();
}

// A step's choice, as the scan makes it: into mx and indexx. While walk
// holds, the largest value is the next key in rank order or the output in
// top, so two slots are compared instead of n. A step that finds nothing
// above -1 works on an older slot, which may change any value of the case,
// so from there on every step scans.
static void choose(void)
{
	if (rank.walk) {
		int k = rank.order[rank.next];
		int t = rank.top;
		bool again = t >= 0 && (a[t] > a[k] || (a[t] == a[k] && t < k));
		int s = again ? t : k;
		if (a[s] > -1) {
			mx = a[s];
			indexx = s;
			if (!again) {
				rank.next++;
				if (t < 0 || b[k] > b[t] || (b[k] == b[t] && k < t))
					rank.top = k;
			}
			return;
		}
		rank.walk = false;
	}
	scan();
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
// the end, which the caller overwrites. It is faster than std::to_chars,
// which writes a digit pair at a time.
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

// Writes a step at o: "DUP", "NUM" with its divisor, "DIV", "NUM" with its
// multiplier, "MUL", "SUB". Every program's steps are written here.
[[gnu::always_inline]] static inline char *put_step(char *o, int divisor, int multiplier)
{
	o = put(o, DUP_NUM);
	o = put_int(o, divisor);
	o = put(o, DIV_NUM);
	o = put_int(o, multiplier);
	return put(o, MUL_SUB);
}

// "NUM v", then the operation OP.
template <size_t N> static char *put_num(char *o, int64_t v, const char (&op)[N])
{
	o = put(o, "NUM ");
	o = put_int(o, (int)v);
	*o++ = '\n';
	return put(o, op);
}

// Writes the program P, a program of --fit, at o and returns its end.
static char *put_units(char *o, const units &p)
{
	for (int i = 0; i < p.len; i++) {
		const unit &u = p.u[i];
		switch (u.op) {
		case unit::ADD:
			o = put_num(o, u.x, "ADD\n");
			break;
		case unit::SUB:
			o = put_num(o, u.x, "SUB\n");
			break;
		case unit::MUL:
			o = put_num(o, u.x, "MUL\n");
			break;
		case unit::STEP:
			o = put_step(o, u.x, u.y);
			break;
		case unit::ABOVE:
		case unit::BELOW:
			o = put_num(put(o, "DUP\n"), u.x, "DIV\n");
			o = put_num(o, u.y, "ADD\n");
			o = put_num(o, (int64_t)u.y + 1, "DIV\n");
			o = put_num(o, u.z, "MUL\n");
			o = put(o, u.op == unit::ABOVE ? "ADD\n" : "SUB\n");
			break;
		}
	}
	return put(o, EPILOGUE);
}

// What write_program hands on: where the program goes in the output
// buffer; the pair for which a plain run ends the run (-1: none); and the
// steps made.
struct written {
	size_t start;
	int refused;
	const step *steps;
};

// Writes the plain program of the steps STEPS at o, the prologue, the steps
// and the epilogue, and returns its end.
[[gnu::always_inline]] static inline char *put_plain(char *o, const step *steps)
{
	o = put(o, PROLOGUE);
	for (int s = 0; s < n; s++)
		o = put_step(o, steps[s].divisor, steps[s].multiplier);
	return put(o, EPILOGUE);
}

// Makes the case's steps, as the scan chooses them, and writes the program
// unless TEXT is false, as --fit asks of a case that does not keep the rule:
// its program is written once it is known to be right. A program counts as
// written only at its end, so a step that fails leaves nothing of the case
// behind. A case that a plain run refuses, which only FIT lets through
// (REFUSED is its first key that leaves 32 bits, -1 for none, and a
// multiplier may still leave them), gets no steps: its slots take their
// outputs, as a right program leaves them, and indexx stays as the case
// found it.
static written write_program(bool fit, int refused, bool text)
{
	if (OBUFSZ - out.len < PROGMAX)
		flush_out();
	written w{out.len, refused, out.steps};
	if (refused < 0) {
		const int found = indexx;
		rank.walk = n >= RANKMIN;
		if (rank.walk) {
			rank_slots();
			rank.next = 0;
			rank.top = -1;
		}
		for (int s = 0; s < n; s++) {
			choose();
			// A slot keeps a == b once chosen, so only a slot of this
			// case, on its first choice, can overflow here.
			if (__builtin_sub_overflow(a[indexx], b[indexx], &diff)) [[unlikely]] {
				if (!fit)
					refuse_multiplier(indexx);
				w.refused = indexx;
				indexx = found;
				break;
			}
			a[indexx] = b[indexx];
			out.steps[s] = {mx, diff, indexx};
		}
		if (w.refused < 0) {
			if (text)
				out.len =
					(size_t)(put_plain(out.buf + out.len, out.steps) - out.buf);
			return w;
		}
	}
	for (int i = 0; i < n; i++)
		a[i] = b[i];
	return w;
}

// The measure of a case without pairs.
static constexpr measure KEEPS_RULE = {0, 0, 0, 0, true};

// --fit and --check, once the case's steps are made (or refused): with
// --fit, a program fitted to the case in its place where it is wrong, and
// with --check, a line for a program written that is wrong. True for that.
// A case that keeps the rule, and that no key of which a plain run refuses,
// has a right program, written already: main does not call it for one.
static bool judge(const options &opt, const measure &m, const written &w)
{
	char verdict[MSGMAX - 64]; // and room in the message for what goes before it
	int p;
	if (opt.fit) {
		char *o = out.buf + w.start;
		if (w.refused < 0 && check_program(n, as_read.key, b, w.steps, nullptr, 0) < 0) {
			out.len = (size_t)(put_plain(o, w.steps) - out.buf);
			return false;
		}
		const units u = fit_program(n, as_read.key, b, m);
		out.len = (size_t)(put_units(o, u) - out.buf);
		if (!opt.check ||
		    (p = check_units(n, as_read.key, b, u, verdict, sizeof verdict)) < 0)
			return false;
		message(AT
			"case %llu, pair %d: %s; the program that --fit wrote is wrong: a fault in "
			"mapgen",
			(unsigned long long)as_read.line[p], (unsigned long long)as_read.col[p],
			(unsigned long long)as_read.number, p + 1, verdict);
		return true;
	}
	if ((p = check_program(n, as_read.key, b, w.steps, verdict, sizeof verdict)) < 0)
		return false;
	message(AT "case %llu, pair %d: %s; " RUN_FIT, (unsigned long long)as_read.line[p],
		(unsigned long long)as_read.col[p], (unsigned long long)as_read.number, p + 1,
		verdict);
	return true;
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
		message("mapgen: unexpected argument %s; to read cases from a file: mapgen%s%s < %s",
			quoted((const unsigned char *)name, strlen(name)), opt.fit ? " --fit" : "",
			opt.check ? " --check" : "", plain ? name : "FILE");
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
	const bool judged = opt.fit || opt.check;
	bool wrong = false;
	for (;;) {
		const case_read c = read_case(opt.fit);
		if (!c.read)
			break;
		// The case's measure, once. With --fit, a case that does not keep
		// the rule has its program written once it is judged.
		const measure m = judged && n > 0 ? measure_case(n, as_read.key, b) : KEEPS_RULE;
		const written w = write_program(opt.fit, c.refused, !opt.fit || m.keeps_rule);
		if (judged && n > 0 && (!m.keeps_rule || w.refused >= 0))
			wrong |= judge(opt, m, w);
	}
	// The programs go out first: a failed seek must not lose them.
	flush_out();
	give_back_input();
	close_out();
	return wrong ? 3 : 0;
}
