// mapgen: read cases of key/output pairs from standard input and write, for
// each case, a program for a small stack machine that maps the keys of the
// case to their outputs.
//
// The tool is one loop in main with two stages: read a case into the fixed
// tables, then write its program. Input and output go through fixed buffers
// and plain read(2) and write(2); nothing is allocated. With --check, main
// hands each case and its program to the checker (check.cpp) and reports
// the line that it hands back. With --fit, a case whose program the checker
// finds wrong gets a fitted program in its place: the same shape, with a key
// shift and an output offset chosen for the case (fit_case).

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
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check.h"

// The build gives the project's version.
#ifndef MAPGEN_VERSION
#define MAPGEN_VERSION "(unversioned build)"
#endif

// Bytes of input read at a time; any size from 1 up gives the same output
// and messages, and a small one exercises every refill path.
#ifndef MAPGEN_INPUT_BUFFER
#define MAPGEN_INPUT_BUFFER 65536
#endif

// CAP, the pairs a case holds, and SHIFT, the key shift, come with the checker.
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
// A fitted program's prologue and epilogue at their longest (see put_fitted).
static constexpr char FIT_PROLOGUE_MAX[] = "NUM -2147483648\nSUB\nNUM 2147483647\nADD\n",
		      FIT_EPILOGUE_MAX[] = "NUM -2147483648\nADD\nEND\n\n";
// A divisor is -1 or a value above it, 10 characters at most; a multiplier
// is any 32-bit value, 11 at most. A whole program, plain or fitted, fits in
// the output buffer.
static constexpr size_t STEPMAX =
	sizeof DUP_NUM - 1 + 10 + sizeof DIV_NUM - 1 + 11 + sizeof MUL_SUB - 1;
static constexpr size_t PROGMAX =
	sizeof FIT_PROLOGUE_MAX - 1 + CAP * STEPMAX + sizeof FIT_EPILOGUE_MAX - 1;
static_assert(STEPMAX == 47 && OBUFSZ >= PROGMAX);
static constexpr int prologue_number()
{
	int v = 0;
	for (const char *p = PROLOGUE + sizeof "NUM " - 1; *p != '\n'; p++)
		v = v * 10 + (*p - '0');
	return v;
}
static_assert(prologue_number() == SHIFT, "the prologue adds the key shift");

// The case table, the step registers, and where each pair's key was read.
static int n, a[CAP], b[CAP];
static int mx, indexx, diff;
static uint64_t keyline[CAP], keycol[CAP];
static int indexx_before; // with --fit, indexx as the case found it

// A case of RANKMIN pairs or more is ranked once: order lists its slots
// largest key first, equal keys by slot. While walk holds, the values in a
// are exactly these: the keys of order[next] on, and the outputs of the
// slots chosen before, of which top is the largest (the lowest slot on a
// tie; -1 while none is chosen). See choose().
static int order[CAP];
static int next, top;
static bool walk;

// Input: [ibuf, ie) holds the bytes from stream offset ibase on; *ie is a
// NUL sentinel that stops the byte loops at the end of the data.
static unsigned char ibuf[IBUFSZ + 1];
static const unsigned char *ip = ibuf, *ie = ibuf;
static uint64_t ibase;
static bool ieof;
static uint64_t line = 1, linestart; // current line and its stream offset
static uint64_t toff;                // stream offset of the last token
static uint64_t endline, endcol;     // just past the last token, for an early end
static unsigned char echo[ECHOMAX];  // the first bytes of the current token
static uint64_t echolen;             // its length so far, capped at ECHOMAX + 1

static char obuf[OBUFSZ];
static size_t olen;

static uint64_t ncase; // cases read so far, counting from 1

// The case's keys as read, for --check and --fit; its steps as written; the
// checker's report; and whether any program so far was found wrong.
static bool check, fit, wrong;
static int key[CAP];
static step steps[CAP];
static char verdict[MSGMAX - 64]; // and room in the message for what goes before it

// Standard error: diagnostics and --check's verdicts wait here and go out
// right after standard output (flush_out), so that each verdict follows its
// program without a write of its own.
static char ebuf[2 * OBUFSZ]; // a verdict may be longer than its program
static size_t elen;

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

// A failure to write standard error has nowhere to be reported.
static void flush_err(void)
{
	(void)write_all(2, ebuf, elen);
	elen = 0;
}

// Ends the run on a failed system call, after the diagnostics before it.
[[noreturn, gnu::cold]] static void die(const char *what, int err)
{
	flush_err();
	dprintf(2, "mapgen: %s: %s\n", what, strerror(err));
	exit(1);
}

static void flush_out(void)
{
	if (!write_all(1, obuf, olen))
		die("write error", errno);
	olen = 0;
	flush_err();
}

// Adds the message to standard error's buffer as one line, cut to MSGMAX
// bytes.
__attribute__((format(printf, 1, 2))) static void message(const char *fmt, ...)
{
	if (sizeof ebuf - elen < MSGMAX)
		flush_out();
	va_list ap;
	va_start(ap, fmt);
	int len = vsnprintf(ebuf + elen, MSGMAX - 1, fmt, ap); // room for the newline
	va_end(ap);
	elen += std::min<size_t>(len < 0 ? 0 : (size_t)len, MSGMAX - 2);
	ebuf[elen++] = '\n';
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

// Why --fit found no fitted program: the ranges of the keys and of the
// outputs, and the most that their spreads may add up to.
#define NO_FIT                                                                                     \
	"no key shift fits: keys from %d to %d and outputs from %d to %d span more than %d together"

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
	return toff - linestart + 1;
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
	if (ieof)
		return false;
	flush_out();
	ibase += (uint64_t)(ie - ibuf);
	ssize_t r;
	do
		r = read(0, ibuf, IBUFSZ);
	while (r < 0 && errno == EINTR);
	if (r < 0)
		die("read error", errno);
	ip = ibuf;
	ie = ibuf + r;
	ibuf[r] = 0;
	ieof = r == 0;
	return r > 0;
}

static void echo_keep(const unsigned char *from, const unsigned char *to)
{
	for (; from < to && echolen <= ECHOMAX; from++)
		if (echolen++ < ECHOMAX)
			echo[echolen - 1] = *from;
}

// LEN bytes at S, quoted, with bytes outside printable ASCII escaped and
// anything past ECHOMAX bytes cut short.
static const char *quoted(const unsigned char *s, uint64_t len)
{
	static char out[ECHOMAX * 4 + 8];
	char *o = out;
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
	return out;
}

// What the bad token in echo is, with what to do, where an editor or a copy
// from a document made it: a byte order mark, UTF-16, a typographic dash for
// a minus sign. Empty for any other.
static const char *what_it_is(void)
{
	auto starts = [](const char *bytes, size_t len) {
		return echolen >= len && memcmp(echo, bytes, len) == 0;
	};
	// A digit or sign beside a NUL: a character of UTF-16, low or high byte first.
	auto wide = [](unsigned char c, unsigned char d) {
		return c == 0 && d != 0 && strchr("0123456789+-", d) != nullptr;
	};
	if (starts("\xef\xbb\xbf", 3))
		return ", which starts with a UTF-8 byte order mark: save the file without it";
	if (starts("\xff\xfe", 2) || starts("\xfe\xff", 2) ||
	    (echolen >= 2 && (wide(echo[0], echo[1]) || wide(echo[1], echo[0]))))
		return ", which looks like UTF-16 text: save the file as ASCII";
	if (starts("\xe2\x88\x92", 3) || starts("\xe2\x80\x93", 3))
		return ", which starts with a typographic dash: write - for a minus sign";
	return "";
}

// Reads the next integer into *v and notes where it started: any token, across
// input blocks. Returns false at the end of the input; ends the run on a token
// that is no 32-bit integer.
[[gnu::noinline]] static bool read_token(int *v)
{
	// Here the last token ends, should the input end before the next.
	endline = line;
	endcol = ibase + (uint64_t)(ip - ibuf) - linestart + 1;
	for (;;) {
		unsigned c = *ip;
		if (c == '\n') {
			line++;
			linestart = ibase + (uint64_t)(ip - ibuf) + 1;
			ip++;
		} else if (is_space(c)) {
			ip++;
		} else if (ip < ie) {
			break;
		} else if (!refill()) {
			return false;
		}
	}
	toff = ibase + (uint64_t)(ip - ibuf);
	echolen = 0;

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
		while (echolen <= ECHOMAX) {
			while (ip < ie && !is_space(*ip))
				ip++;
			echo_keep(tok, ip);
			if (ip < ie || !refill())
				break;
			tok = ibuf;
		}
		fail_at(line, token_col(), "expected an integer, found %s%s", quoted(echo, echolen),
			what_it_is());
	}
	if (u > (neg ? 2147483648u : 2147483647u)) {
		echo_keep(tok, ip);
		fail_at(line, token_col(), "integer %s is outside the 32-bit range",
			quoted(echo, echolen));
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
	uint64_t ln = line, ls = linestart;
	for (; *p <= ' '; p++) // all white space is at or below ' '
		if (*p == '\n') {
			ln++;
			ls = ibase + (uint64_t)(p - ibuf) + 1;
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
	line = ln;
	linestart = ls;
	toff = ibase + (uint64_t)(tok - ibuf);
	ip = p;
	*v = neg ? (int)(-(int64_t)u) : (int)u;
	return true;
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

// Ranks the case's slots by their values in rankv, padded up to M with
// INT_MIN (which counts as below every value): a slot's place is the number
// of slots with a larger value, and slots with equal values share it and take
// the places from there in slot order. The count runs to the constant M, so
// that it needs no loop for a remainder: compilers turn it into vector code
// by themselves, GCC at -O2 too (at n = 111, 3 times as fast as a count to
// n there).
static int rankv[CAP + 1];
template <int M> static void rank_padded(void)
{
	for (int i = 0; i < n; i++) {
		int at = 0;
		for (int j = 0; j < M; j++)
			at += rankv[j] > rankv[i];
		while (order[at] != -1)
			at++;
		order[at] = i;
	}
}

// Fills order with the case's slots by their values in V, largest first and
// equal values by slot.
static void rank_slots(const int *v)
{
	int m = n <= 16 ? 16 : n <= 32 ? 32 : n <= 64 ? 64 : CAP + 1;
	for (int i = 0; i < n; i++) {
		rankv[i] = v[i];
		order[i] = -1;
	}
	for (int i = n; i < m; i++)
		rankv[i] = INT_MIN;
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
	if (walk) {
		int k = order[next];
		bool again = top >= 0 && (a[top] > a[k] || (a[top] == a[k] && top < k));
		int s = again ? top : k;
		if (a[s] > -1) {
			mx = a[s];
			indexx = s;
			if (!again) {
				next++;
				if (top < 0 || b[k] > b[top] || (b[k] == b[top] && k < top))
					top = k;
			}
			return;
		}
		walk = false;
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

// Writes TEXT to standard output and ends the run with status 0, or 1 if
// the write fails.
[[noreturn]] static void put_and_exit(const char *text)
{
	olen = strlen(text);
	memcpy(obuf, text, olen);
	flush_out();
	close_out();
	exit(0);
}

// Hints at --help after a mistake on the command line, and ends the run.
[[noreturn]] static void usage_error(void)
{
	message("Try 'mapgen --help' for more information.");
	flush_err();
	exit(2);
}

// The options, as getopt_long reads them. The tool takes no operands: one
// would otherwise be ignored and its mistake reported as success. The
// leading "-" hands operands over in place (as option 1), so that the
// options count wherever they stand before a lone "--", whatever the
// environment says (POSIXLY_CORRECT would otherwise stop at the first
// operand).
static void parse_options(int argc, char **argv)
{
	const char *operand = nullptr; // the first, refused once the options are read
	static const option options[] = {{"check", no_argument, nullptr, 'c'},
					 {"fit", no_argument, nullptr, 'f'},
					 {"help", no_argument, nullptr, 'h'},
					 {"version", no_argument, nullptr, 'v'},
					 {}};
	if (argc > 0)
		argv[0] = (char *)"mapgen"; // the name in the C library's messages
	for (int c; (c = getopt_long(argc, argv, "-", options, nullptr)) != -1;)
		switch (c) {
		case 1:
			operand = operand ? operand : optarg;
			break;
		case 'c':
			check = true;
			break;
		case 'f':
			fit = true;
			break;
		case 'h':
			put_and_exit(
				"Usage: mapgen [--fit] [--check] < CASES > PROGRAMS\n"
				"Read cases of key/output pairs from standard input and write, for each\n"
				"case, a stack-machine program that maps each key of the case to its\n"
				"output (a key given twice, to its first pair's). A case is a count n and\n"
				"n pairs KEY OUTPUT; a count of 0 ends the input. A program is right for\n"
				"every case whose outputs are all 0 or more and below every KEY + 1000;\n"
				"with --fit, for every case whose keys' spread plus outputs' spread\n"
				"(largest minus smallest of each) is below 2147483647.\n"
				"\n"
				"      --fit      where a program would map a key wrong, write one fitted\n"
				"                 to the case instead: the same shape, with a key shift\n"
				"                 and an output offset of its own; report a case that\n"
				"                 none fits\n"
				"      --check    also run every program on every key of its case, and\n"
				"                 report each case whose program is wrong: what the key\n"
				"                 gives, the step where its run goes wrong (step S is\n"
				"                 the S-th block of six lines, from its DUP), and what\n"
				"                 to change, and to what\n"
				"      --help     display this help and exit\n"
				"      --version  output version information and exit\n"
				"      --         end the options (mapgen takes no operands)\n"
				"\n"
				"Exit status: 0 if all is well, 1 on bad input or a failed read, write\n"
				"or seek, 2 on a bad argument, 3 if a program written is wrong (found\n"
				"by --check, or a case that --fit cannot fit).\n"
				"\n"
				"Full documentation: man mapgen (in a build tree: man -l "
				"build/release/mapgen.1)\n");
		case 'v':
			put_and_exit(
				"mapgen " MAPGEN_VERSION "\n"
				"Copyright (C) 2026 the mapgen developers.\n"
				"License MIT: <https://opensource.org/licenses/MIT>.\n"
				"This is free software: you are free to change and redistribute it.\n"
				"There is NO WARRANTY, to the extent permitted by law.\n");
		default: // getopt_long has said what is wrong
			usage_error();
		}
	if (!operand && optind < argc) // after "--"
		operand = argv[optind];
	if (operand) {
		// A name the shell takes as it is, or FILE.
		bool plain =
			*operand != '-' && strspn(operand, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
							   "abcdefghijklmnopqrstuvwxyz"
							   "0123456789._/+-") == strlen(operand);
		message("mapgen: unexpected argument %s; to read cases from a file: mapgen < %s",
			quoted((const unsigned char *)operand, strlen(operand)),
			plain ? operand : "FILE");
		usage_error();
	}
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

// Writes the literal S at o and returns the end.
template <size_t N> static inline char *put(char *o, const char (&s)[N])
{
	memcpy(o, s, N - 1);
	return o + N - 1;
}

// The refusals of a plain run, which end it: pair P's key leaves 32 bits
// when shifted, or its shifted key in a minus its output does.
[[noreturn, gnu::cold]] static void refuse_key(int p, int k)
{
	fail_at(keyline[p], keycol[p],
		"case %llu, pair %d: key %d leaves the 32-bit range when shifted by %d",
		(unsigned long long)ncase, p + 1, k, SHIFT);
}

[[noreturn, gnu::cold]] static void refuse_multiplier(int p)
{
	fail_at(keyline[p], keycol[p],
		"case %llu, pair %d: shifted key %d minus output %d leaves the 32-bit range",
		(unsigned long long)ncase, p + 1, a[p], b[p]);
}

// Whether the case keeps the rule under which every program is right: every
// output 0 or more and below every shifted key.
static bool keeps_rule(void)
{
	int low = INT_MAX, high = INT_MIN, lowkey = INT_MAX;
	for (int i = 0; i < n; i++) {
		low = std::min(low, b[i]);
		high = std::max(high, b[i]);
		lowkey = std::min(lowkey, key[i]);
	}
	return low >= 0 && high < (int64_t)lowkey + SHIFT;
}

// The case's keys, as read, and outputs run from klo to khi and from olo to
// ohi (see fits).
static int klo, khi, olo, ohi;

// Whether a fitted program fits the case, and then its key shift *S and
// output offset *C: every raised output (output + C) 0 or more, every shifted
// key (key + S) above every raised output and at most INT_MAX. They exist
// exactly when the two spreads, khi - klo and ohi - olo, add up to less than
// INT_MAX. Of those that fit, C is the one nearest 0 (no epilogue where the
// outputs allow) and S, given C, the one nearest SHIFT, so that a fitted
// program differs from the plain one as little as it can.
static bool fits(int64_t *s, int64_t *c)
{
	klo = khi = key[0];
	olo = ohi = b[0];
	for (int i = 1; i < n; i++) {
		klo = std::min(klo, key[i]);
		khi = std::max(khi, key[i]);
		olo = std::min(olo, b[i]);
		ohi = std::max(ohi, b[i]);
	}
	// The largest C that leaves room for S: klo + S > ohi + C and khi + S <= INT_MAX.
	int64_t chi = (int64_t)INT_MAX - 1 - ((int64_t)khi - klo) - ohi;
	if (chi < -(int64_t)olo)
		return false;
	*c = std::clamp<int64_t>(0, -(int64_t)olo, chi);
	*s = std::clamp<int64_t>(SHIFT, ohi + *c + 1 - klo, (int64_t)INT_MAX - khi);
	return true;
}

// Writes at O the case's fitted program, which adds S to its input and takes
// C off its result, and returns its end; its steps go to steps. Each step's
// scan, as a plain run makes it, finds the largest shifted key not chosen
// before (the lowest slot on a tie), since every raised output is below
// every shifted key: so the steps take the keys in rank order. A key then
// stays untouched (quotient 0, the value non-negative and below the divisor)
// until the step of its first pair turns it into that pair's raised output
// (quotient 1), which every later divisor leaves alone. No value leaves 32
// bits, and the stack holds three at most.
static char *put_fitted(char *o, int64_t s, int64_t c)
{
	// S and C run from 0 to 2^32 - 1 and from INT_MIN + 1 to 2^31; where
	// one "NUM" cannot hold them, 2^31 is added as "NUM INT_MIN", "SUB" and
	// taken off as "NUM INT_MIN", "ADD". Every value on the way lies between
	// the key and the shifted key, or between the raised output and the
	// output.
	int64_t rest = s;
	if (s > INT_MAX) {
		o = put(o, "NUM -2147483648\nSUB\n");
		rest -= (int64_t)1 << 31;
	}
	if (s <= INT_MAX || rest > 0) {
		o = put(o, "NUM ");
		o = put_int(o, (int)rest);
		o = put(o, "\nADD\n");
	}
	rank_slots(key);
	for (int t = 0; t < n; t++) {
		int j = order[t], k = (int)(key[j] + s), r = (int)(b[j] + c);
		o = put(o, DUP_NUM);
		o = put_int(o, k);
		o = put(o, DIV_NUM);
		o = put_int(o, k - r);
		o = put(o, MUL_SUB);
		steps[t] = {k, k - r, j};
	}
	if (c > INT_MAX) {
		o = put(o, "NUM -2147483648\nADD\n");
	} else if (c != 0) {
		o = put(o, "NUM ");
		o = put_int(o, (int)c);
		o = put(o, "\nSUB\n");
	}
	return put(o, EPILOGUE);
}

// --fit, once the plain program of the case is written from START to O, for
// a case that does not keep the rule: keeps the program where it maps every
// key of the case right all the same, else writes a fitted program in its
// place where one fits, and returns the end of the program kept. REFUSED is
// the pair for which a plain run ends the run (-1: none); such a case,
// fitted, leaves each of its slots holding its output, as a right program
// does, and the slot chosen last as it was before the case. *P gets the
// first pair whose key the program kept maps wrong, or -1.
static char *fit_case(char *start, char *o, int refused, int *p)
{
	int64_t s, c;
	bool fit_found = fits(&s, &c);
	*p = -1;
	if (refused < 0) {
		*p = check_program(n, key, b, steps, SHIFT, 0, verdict, check ? sizeof verdict : 0);
		if (*p < 0 || !fit_found)
			return o;
	} else {
		if (!fit_found) { // the run ends as a plain run's, with nothing of the case
			olen = (size_t)(start - obuf);
			if (key[refused] > INT_MAX - SHIFT)
				refuse_key(refused, key[refused]);
			refuse_multiplier(refused);
		}
		for (int i = 0; i < n; i++)
			a[i] = b[i];
		indexx = indexx_before; // mx and diff are set afresh by every step
	}
	o = put_fitted(start, s, c);
	*p = check ? check_program(n, key, b, steps, s, c, verdict, sizeof verdict) : -1;
	return o;
}

// Reports pair P of the case, whose key the program written maps wrong:
// --check's line, which ends with a word on --fit, and with --fit alone why
// no fitted program fits, which --fit --check adds to its line. With --fit,
// fit_case has measured the case (klo to ohi) already.
static void report(int p)
{
	int64_t s, c;
	if (fit && !check)
		message(AT "case %llu: " NO_FIT, (unsigned long long)keyline[p],
			(unsigned long long)keycol[p], (unsigned long long)ncase, klo, khi, olo,
			ohi, INT_MAX - 1);
	else if (fit)
		message(AT "case %llu, pair %d: %s; " NO_FIT, (unsigned long long)keyline[p],
			(unsigned long long)keycol[p], (unsigned long long)ncase, p + 1, verdict,
			klo, khi, olo, ohi, INT_MAX - 1);
	else
		message(AT "case %llu, pair %d: %s%s", (unsigned long long)keyline[p],
			(unsigned long long)keycol[p], (unsigned long long)ncase, p + 1, verdict,
			fits(&s, &c) ? "; or run with --fit, which keeps every pair" : "");
}

// --check and --fit, once the plain program of the case is written from
// START on and counted in olen: checks it, or fits one in its place, and
// reports a wrong program kept. REFUSED is as for fit_case.
static void judge(char *start, int refused)
{
	int p = -1;
	// A case that keeps the rule needs no replay to keep its program.
	if (fit && (refused >= 0 || !keeps_rule()))
		olen = (size_t)(fit_case(start, obuf + olen, refused, &p) - obuf);
	else if (check)
		p = check_program(n, key, b, steps, SHIFT, 0, verdict, sizeof verdict);
	if (p >= 0) {
		report(p);
		wrong = true;
	}
}

int main(int argc, char **argv)
{
	parse_options(argc, argv);
	for (;;) {
		// Read a case: its count, then its pairs, shifting each key.
		if (!read_int(&n)) {
			if (ncase > 0)
				fail_at(endline, endcol,
					"input ends after case %llu without a count of 0",
					(unsigned long long)ncase);
			break;
		}
		if (n == 0)
			break;
		ncase++;
		if (n > CAP)
			fail_at(line, token_col(),
				"case %llu has %d pairs; at most %d fit: split it into cases of %d "
				"pairs or fewer",
				(unsigned long long)ncase, n, CAP, CAP);
		int refused = -1; // the first pair for which a plain run ends the run
		for (int i = 0; i < n; i++) {
			if (!read_int(&key[i]))
				fail_at(endline, endcol,
					"input ends inside case %llu: expected %d pair%s, found %d",
					(unsigned long long)ncase, n, n == 1 ? "" : "s", i);
			keyline[i] = line;
			keycol[i] = token_col();
			// With --fit, a key that leaves 32 bits is ordinary: its slot
			// holds the sum wrapped, for steps whose program fit_case
			// replaces.
			if (__builtin_add_overflow(key[i], SHIFT, &a[i])) [[unlikely]] {
				if (!fit)
					refuse_key(i, key[i]);
				refused = refused < 0 ? i : refused;
			}
			if (!read_int(&b[i]))
				fail_at(endline, endcol,
					"input ends inside case %llu: pair %d has a key but no output",
					(unsigned long long)ncase, i + 1);
		}
		if (fit)
			indexx_before = indexx;

		// Write its program. The buffer has room for the whole of it, and it
		// counts as written only at the end, so a step that fails leaves
		// nothing of the case behind.
		if (OBUFSZ - olen < PROGMAX)
			flush_out();
		char *start = obuf + olen, *o = put(start, PROLOGUE);
		walk = n >= RANKMIN;
		if (walk) {
			rank_slots(a);
			next = 0;
			top = -1;
		}
		for (int s = 0; s < n; s++) {
			choose();
			o = put(o, DUP_NUM);
			o = put_int(o, mx);
			o = put(o, DIV_NUM);
			// A slot keeps a == b once chosen, so only a slot of this
			// case, on its first choice, can overflow here.
			if (__builtin_sub_overflow(a[indexx], b[indexx], &diff)) {
				if (!fit)
					refuse_multiplier(indexx);
				refused = refused < 0 ? indexx : refused;
				break;
			}
			o = put_int(o, diff);
			o = put(o, MUL_SUB);
			a[indexx] = b[indexx];
			steps[s] = {mx, diff, indexx};
		}
		o = put(o, EPILOGUE);
		olen = (size_t)(o - obuf);
		if ((fit || check) && n > 0)
			judge(start, refused);
	}
	// The programs go out first: a failed seek must not lose them.
	flush_out();
	give_back_input();
	close_out();
	return wrong ? 3 : 0;
}
