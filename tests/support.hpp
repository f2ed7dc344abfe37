// Test support: running the built mapgen, a target-machine interpreter, and a
// plain model of the program writer to compare against.
#pragma once

#include "machine.hpp"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The bytes the tool of this build reads at a time (MAPGEN_INPUT_BUFFER):
// tests put tokens across the end of the first block.
inline constexpr size_t input_block = MAPGEN_INPUT_BUFFER;
static_assert(input_block >= 64, "the suite is built with an input block of 64 bytes or more; "
				 "a smaller one is tested through MAPGEN");

struct Result {
	std::string out, err;
	int status; // exit status, or 128 + signal number
};

// The command line that starts the tool under test with ARGS: the words of
// the environment variable MAPGEN (an absolute path, or an emulator and its
// arguments before one), else the tool of this build.
std::vector<std::string> command(const std::vector<std::string> &args = {});

// Starts COMMAND in this (forked) process; never returns.
[[noreturn]] void exec_command(const std::vector<std::string> &command);

// A system call refused to the tool: call NR fails with ERR when its
// argument ARG (its low 32 bits) is VALUE. Installed with seccomp in the
// child just before exec; refusals_work() says whether this machine can.
struct Refusal {
	long nr;
	int arg;
	uint32_t value;
	int err;
};
bool refusals_work();

// Runs mapgen with INPUT on standard input (a regular file).
Result run(const std::string &input, const std::vector<std::string> &args = {});

// Runs mapgen with the given descriptors as its standard streams; a
// descriptor of -1 leaves that stream closed. Output sent to OUT or ERR is
// not captured. With WRITES, *WRITES is the number of write calls the tool
// made, from its /proc/PID/io once it has ended; or -1 where that cannot be
// read, as for a user who may not trace any process.
int run_fds(int in, int out, int err, const std::vector<std::string> &args = {},
	    const std::vector<Refusal> &refuse = {}, long *writes = nullptr);

// A regular file in memory holding DATA, offset 0.
int memfile(const std::string &data);
std::string slurp(int fd);

// Splits OUT into programs, each ending with "END\n\n"; a trailing piece
// that is not a whole program is returned last as it is.
std::vector<std::string> programs(const std::string &out);

// Program text: the prologue, one step with its divisor and multiplier, the
// epilogue; and the whole program for the single pair (5, 7).
inline const std::string head = "NUM 1000\nADD\n", tail = "END\n\n";
std::string step(long long divisor, long long multiplier);
inline const std::string p57 = "NUM 1000\nADD\nDUP\nNUM 1005\nDIV\nNUM 998\nMUL\nSUB\nEND\n\n";

// BEFORE, blanks, TOKEN and AFTER, with so many blanks that the first AT
// bytes of TOKEN end the first input block and the rest start the next: a
// token that the tool reads across a refill. (Where the tool reads a few
// bytes at a time, tokens cross refills anywhere.) TOKEN starts at column
// across_column(BEFORE, AT) of its line.
std::string across(const std::string &before, const std::string &token, size_t at,
		   const std::string &after);
std::string across_column(const std::string &before, size_t at);

// A stream of integers written with one blank between them.
std::string join(const std::vector<long long> &ints, const char *sep = " ");

// The expected output for INPUT, from the plain reading of the tool; nullopt
// where the tool refuses it. The plain reading keeps its own table and
// registers across the stream, as the tool does across cases.
std::optional<std::string> model(const std::string &input);
std::optional<std::string> model(const std::vector<long long> &ints);

// GOT equals WANT; if not, the first line where they differ.
testing::AssertionResult same_text(const std::string &got, const std::string &want);

// The cases of a stream of integers, each as its input text ("2 5 7 3 1"),
// up to the final 0.
std::vector<std::string> cases_of(const std::vector<long long> &ints);

// GOT, what the tool wrote for the stream INTS, equals WANT; if not, the
// first case whose program differs, its input, the first line where the
// programs part, and the shortest stream that still shows a difference
// between the tool and the plain reading: that case alone, or after the
// case before it (state carries over from case to case).
testing::AssertionResult same_programs(const std::string &got, const std::string &want,
				       const std::vector<long long> &ints);

// The pairs of a case: key and output.
using Pairs = std::vector<std::pair<int, int>>;

// A random stream of cases, one a line, then "0": cases of every kind that
// --check and --fit meet, with negative counts and keys given twice among
// them, so that slots carry over from case to case. The values of a case
// are of one kind: 0..999, whose programs are right; near 0; shifted keys
// near 0; up to 10^6 or 5 * 10^8 either way; anything in 32 bits; the ends
// of 32 bits; right but for one pair; outputs spaced evenly over the whole
// range (the longest decoder of a general program); runs of neighbouring
// keys beside far ones; multiples of powers of two. With REFUSALS, keys and
// multipliers that end a plain run occur too; without, a plain run takes
// every case.
struct Stream {
	std::string input;
	std::vector<Pairs> cases;                 // none for a negative count
	std::vector<std::string> lines;           // each case's line of input
	std::vector<std::vector<size_t>> columns; // the column of each key there
};
Stream random_stream(std::mt19937 &rng, int ncases, bool refusals);

// The input line of a case: its count and its pairs.
std::string case_line(const Pairs &pairs);
