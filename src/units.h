// What the writer (writer.h), the fitting (fit.cpp), the short programs
// (short.cpp) and the checker (check.cpp) share: the size of the case table,
// the key shift, and the units that programs are made of, each kind stated
// once, as its text, from which the writer writes it, its lines are counted
// and the checker runs it.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
	CAP = 111,    // pairs per case of a plain program, the slots of the case table
	NMAX = 8254,  // pairs per case with --fit (fit.cpp says why no more)
	SHIFT = 1000, // key shift, added to keys as they are read and to the input by the prologue
};

// One step of a plain program, as the writer wrote it: it divides by
// DIVISOR, multiplies the quotient by MULTIPLIER and works on SLOT (from the
// case's count on, a slot of an earlier case).
struct step {
	int divisor, multiplier, slot;
};

// A piece of a program: a kind and the numbers that its "NUM" lines push.
// Each kind is its text, in KIND_TEXT, with \1 to \4 where the numbers v[0]
// to v[3] go: the writer writes that text, the line count is its newlines,
// and the checker runs its lines as the target machine does. What each
// leaves of the value v on top of the stack:
//   ADD x, SUB x, MUL x   v + x, v - x, v * x
//   STEP x y              v - (v / x) * y
//   ABOVE x q q1 z        v + ((v / x + q) / q1) * z
//   BELOW x q q1 z        v - ((v / x + q) / q1) * z
//   DIV x                 v / x
//   COLLAPSE x e one      v / ((v / x) * e + one)
// The plain program is an ADD of SHIFT and a STEP a pair. fit.cpp says why
// ABOVE, with q1 = q + 1, adds z just where v >= x, and BELOW takes z off
// just where v <= x; short.cpp, what COLLAPSE, with one = 1, does.
struct unit {
	enum kind : int { ADD, SUB, MUL, STEP, ABOVE, BELOW, DIV, COLLAPSE } op;
	int v[4];
};

inline constexpr const char *KIND_TEXT[] = {
	"NUM \1\nADD\n",
	"NUM \1\nSUB\n",
	"NUM \1\nMUL\n",
	"DUP\nNUM \1\nDIV\nNUM \2\nMUL\nSUB\n",
	"DUP\nNUM \1\nDIV\nNUM \2\nADD\nNUM \3\nDIV\nNUM \4\nMUL\nADD\n",
	"DUP\nNUM \1\nDIV\nNUM \2\nADD\nNUM \3\nDIV\nNUM \4\nMUL\nSUB\n",
	"NUM \1\nDIV\n",
	"DUP\nNUM \1\nDIV\nNUM \2\nMUL\nNUM \3\nADD\nDIV\n",
};
inline constexpr int KINDS = sizeof KIND_TEXT / sizeof *KIND_TEXT;
static_assert(KINDS == unit::COLLAPSE + 1, "a text for each kind");

// The lines of each kind of unit, and the numbers it writes: counted in
// its text once, as the program is built.
struct kind_counts {
	int lines[KINDS], numbers[KINDS];
};
inline constexpr kind_counts KIND_COUNTS = [] {
	kind_counts c{};
	for (int k = 0; k < KINDS; k++)
		for (const char *t = KIND_TEXT[k]; *t; t++) {
			c.lines[k] += *t == '\n';
			c.numbers[k] += *t >= 1 && *t <= 4;
		}
	return c;
}();
constexpr int unit_lines(unit::kind op)
{
	return KIND_COUNTS.lines[op];
}
constexpr int unit_numbers(unit::kind op)
{
	return KIND_COUNTS.numbers[op];
}

// An instruction of the target machine, as a line of a kind's text holds
// it: NUM with the index of its number in v, or one without a number.
struct instruction {
	enum code : char { NUM, DUP, ADD, SUB, MUL, DIV } op;
	int num;
};

// The lines of kind OP, as instructions; the longest kind has ten.
enum { LINEMAX = 10 };
struct kind_lines {
	int len;
	instruction at[LINEMAX];
};
void not_an_instruction();
constexpr kind_lines instructions_of(unit::kind op)
{
	constexpr const char *names[] = {"NUM ", "DUP\n", "ADD\n", "SUB\n", "MUL\n", "DIV\n"};
	kind_lines k{};
	for (const char *t = KIND_TEXT[op]; *t; k.len++) {
		int code = 0;
		for (; code < 6; code++) {
			int i = 0;
			while (names[code][i] && t[i] == names[code][i])
				i++;
			if (!names[code][i])
				break;
		}
		if (code == 6 || k.len == LINEMAX)
			not_an_instruction(); // (no constant expression: the build fails here)
		k.at[k.len] = {(instruction::code)code, -1};
		t += 4;
		if (code == instruction::NUM) {
			if (*t < 1 || *t > 4 || t[1] != '\n')
				not_an_instruction();
			k.at[k.len].num = *t - 1;
			t += 2;
		}
	}
	return k;
}
struct all_kind_lines {
	kind_lines k[KINDS];
	constexpr const kind_lines &operator[](int op) const
	{
		return k[op];
	}
};
inline constexpr all_kind_lines KIND_LINES = [] {
	all_kind_lines all{};
	for (int k = 0; k < KINDS; k++)
		all.k[k] = instructions_of((unit::kind)k);
	return all;
}();

// The most values on the stack while a unit of kind OP runs, from the one
// it starts with: no kind may need more than three.
constexpr int stack_depth(unit::kind op)
{
	int depth = 1, most = 1;
	for (int i = 0; i < KIND_LINES[op].len; i++) {
		instruction::code c = KIND_LINES[op].at[i].op;
		depth += c == instruction::NUM || c == instruction::DUP ? 1 : -1;
		most = depth > most ? depth : most;
	}
	return depth == 1 ? most : 99;
}
static_assert(
	[] {
		for (int k = 0; k < KINDS; k++)
			if (KIND_LINES[k].len != unit_lines((unit::kind)k) ||
			    stack_depth((unit::kind)k) > 3)
				return false;
		return true;
	}(),
	"each kind leaves one value and holds three at most");

// A number for a unit, V, which the code that makes it has proven to be a
// 32-bit value: should a proof fail, the process ends here, loudly, rather
// than write a program that maps a key wrong.
[[gnu::cold, noreturn]] void not_32_bits(int64_t v);
inline int number(int64_t v)
{
	if (v < INT32_MIN || v > INT32_MAX) [[unlikely]]
		not_32_bits(v);
	return (int)v;
}

// A program of --fit, as its units: a prologue of at most four, a step for
// each pair (or each key), and at most one unit more than the case has
// pairs after them; then EPILOGUE. A program of --short is shorter.
enum { UNITMAX = 4 + NMAX + 1 + NMAX };
struct units {
	int len;
	unit u[UNITMAX];
};

// What ends every program, after its units.
inline constexpr char EPILOGUE[] = "END\n\n";

// The most bytes a unit of kind K writes: its text, with 11 characters at
// most for each number.
constexpr size_t unit_bytes(int k)
{
	size_t len = 0;
	for (const char *t = KIND_TEXT[k]; *t; t++)
		len += *t >= 1 && *t <= 4 ? 11 : 1;
	return len;
}
