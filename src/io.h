// The input and the output: standard input's buffer, the cursor in it and
// where each token lay, and the buffers of standard output and standard
// error, handed out with plain read(2) and write(2). With the case table
// (program.cpp), the only state of the tool: every other room passes values
// (HACKING.md says why).
#pragma once

#include "units.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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
};

// A plain program, a prologue and a step a pair, fits whole in the output
// buffer after OUTSPAN bytes; one of --fit or --short, which may be long,
// goes out in parts, a unit at a time (put_units).
inline constexpr size_t UNITBYTES = [] {
	size_t most = 0;
	for (int k = 0; k < KINDS; k++)
		most = std::max(most, unit_bytes(k));
	return most;
}();
inline constexpr size_t PLAINMAX =
	unit_bytes(unit::ADD) + CAP * unit_bytes(unit::STEP) + sizeof EPILOGUE;
inline constexpr size_t OBUFSZ = OUTSPAN + std::max(PLAINMAX, UNITBYTES + sizeof EPILOGUE);

// [ibuf, ie) holds the bytes from stream offset in.base on, and *ie is a NUL
// sentinel that stops the byte loops at the end of the data; ip is the next
// byte. (The cursor stays out of the struct, so that the compiler need not
// reload it after every store into the struct.) The rest says where the last
// token lay, for messages.
extern unsigned char ibuf[IBUFSZ + 1];
extern const unsigned char *ip, *ie;
struct input_places {
	uint64_t base;
	bool eof;
	uint64_t line, linestart;    // the current line and its stream offset
	uint64_t tok;                // stream offset of the last token
	uint64_t endline, endcol;    // just past the last token, for an early end
	unsigned char echo[ECHOMAX]; // the first bytes of the current token
	uint64_t echolen;            // its length so far; past ECHOMAX, cut short
};
extern input_places in;

// Standard output's buffer, and standard error's, where diagnostics and
// --check's lines wait to go out right after the programs before them
// (flush_out), so that a line follows its program without a write of its
// own. (The buffer of lines is no larger than that of the programs: its
// pages count in the peak memory of --check on cases that are all wrong.)
struct output_buffer {
	char buf[OBUFSZ];
	size_t len;
};
struct error_buffer {
	char buf[EBUFSZ];
	size_t len;
};
extern output_buffer out;
extern error_buffer err;

// ' ', \t, \n, \v, \f and \r: a test of one bit.
inline bool is_space(unsigned c)
{
	return c <= ' ' && (0x100003e00u >> c & 1);
}

// The byte column of the last token, which lies on the current line.
inline uint64_t token_col(void)
{
	return in.tok - in.linestart + 1;
}

// The column of the cursor.
inline uint64_t cursor_col(void)
{
	return in.base + (uint64_t)(ip - ibuf) - in.linestart + 1;
}

// Waits for more input, after handing out what is written so far so that a
// coprocess sees each program before mapgen blocks. False at the end.
static bool refill(void);

// The byte at the cursor, after a refill where the buffer is spent; -1 at
// the end of the input.
static int peek(void);

// Takes the byte at the cursor, which is not the end, and counts the line
// it ends.
static void take(void);

// A token starts at the cursor: its place, for messages, and an empty echo.
static void start_token(void);

// Takes the byte C at the cursor into the token, and into echo where there
// is room.
static void take_into_token(int c);

// The input at the cursor, across refills, as a source of bytes for
// scan_integer (scanner.h); and the same with each byte taken into the
// token's echo.
struct input_bytes {
	static constexpr bool in_buffer = false;
	int peek()
	{
		return ::peek();
	}
	void take()
	{
		::take();
	}
};
struct token_bytes {
	static constexpr bool in_buffer = false;
	int peek()
	{
		return ::peek();
	}
	void take()
	{
		take_into_token(*ip);
	}
};

// Hands out the programs written so far, then the lines about them. A line
// that cannot be written ends the run with status 1, as any failed write
// does, with nowhere to say so.
static void flush_out(void);

// Hands out the lines written so far; false, with errno set, on failure.
static bool flush_err(void);

// Adds the message to standard error's buffer as one line, cut to MSGMAX
// bytes.
__attribute__((format(printf, 1, 2))) static void message(const char *fmt, ...);

// Ends the run on a failed system call, after the diagnostics before it.
[[noreturn, gnu::cold]] static void die(const char *what, int e);

// Closes standard output: only now is the last write known to have landed.
static void close_out(void);

// Writes TEXT to standard output and ends the run with status 0, or 1 if
// the write fails.
[[noreturn]] static void put_and_exit(const char *text);

// Leaves a regular file's offset just past the last token read, so that the
// rest of the file is there for whoever reads it next.
static void give_back_input(void);
