// mapgen --check: the same programs, and a line for each case whose program
// maps a key of the case to anything but its output. The tests compare the
// facts of each line, not its words: facts() turns the words into symbols.
#include "judge.hpp"
#include "plain.hpp"
#include "support.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace
{

// The change that a line names, as facts: "pair J key K < B" with the output
// that sets a bound above -999 in parentheses, then the keys of other pairs
// that the bound passes over ("taken L by pair P", "taken L..B-1"), "output O < 0", "output O >=
// pair Q key S" or "output O >= max key S", joined by " & ".
std::string said(const Change &c)
{
	std::string f = "pair " + std::to_string(c.pair + 1);
	if (c.key) {
		f += " key " + std::to_string(c.key_now) + " < " + std::to_string(c.key_bound);
		if (c.reason_pair != Change::none)
			f += " (pair " + std::to_string(c.reason_pair + 1) +
			     (c.reason_new ? " new" : "") + " output " +
			     std::to_string(c.reason_output) + ")";
		if (c.taken_all)
			f += " (taken all from " + std::to_string(c.taken_from) + ")";
		else if (c.taken)
			f += " (taken " + std::to_string(c.taken_from) +
			     (c.taken_pair != Change::none
				      ? " by pair " + std::to_string(c.taken_pair + 1)
				      : ".." + std::to_string(c.key_bound - 1)) +
			     ")";
		if (c.output != Change::KEPT)
			f += " &";
	}
	if (c.output != Change::KEPT)
		f += " output " + std::to_string(c.out_now);
	if (c.output == Change::NEGATIVE)
		f += " < 0";
	else if (c.output == Change::TOO_HIGH)
		f += " >= " +
		     (c.above_pair == Change::none ? "max"
						   : "pair " + std::to_string(c.above_pair + 1)) +
		     " key " + std::to_string(c.above);
	return f;
}

// The facts of the lines in TEXT, each after its "case C, pair P: ": what the
// key maps to (-> V not W), or where it faults (div0 @S, range @S), on both
// machines or on each (truncating | rounding down); where its run parts from
// the right one, the same on both or on each (t: ..., f: ...): the step
// (@S), its divisor (/D) and its pair, then what the step computes; and the
// change, as said() gives it, and "(fit)" where the line ends with the word
// on --fit.
std::string facts(const std::string &text)
{
	static const std::pair<std::regex, const char *> words[] = {
		{std::regex(": key (-?\\d+) "), ": $1 "},
		{std::regex("maps to (-?\\d+), not "), "-> $1 not "},
		{std::regex("(maps )?to (-?\\d+) \\((right|not -?\\d+)\\)"), "-> $2 $3"},
		{std::regex("divides by 0 at step (\\d+)"), "div0 @$1"},
		{std::regex("leaves the 32-bit range at step (\\d+)"), "range @$1"},
		{std::regex("; when truncating, "), "; t: "},
		{std::regex("; when rounding down, "), "; f: "},
		{std::regex(" when truncating, "), " | "},
		{std::regex(" when rounding down"), ""},
		{std::regex("step (\\d+) \\(divisor (-?\\d+), pair (\\d+)( again)?\\)"),
		 "@$1 /$2 pair $3$4"},
		{std::regex(" turns (-?\\d+) into (-?\\d+), not "), ": $1 -> $2 not "},
		{std::regex(" divides (-?\\d+) by 0"), ": $1 / 0"},
		{std::regex(" computes "), ": "},
		{std::regex("no step works on pair (\\d+)"), "unhandled $1"},
	};
	std::string all;
	for (size_t at = 0, nl; at < text.size(); at = nl + (nl < text.size())) {
		nl = std::min(text.find('\n', at), text.size());
		std::string line = text.substr(at, nl - at);
		auto change = read_change(line);
		std::string rest = change ? "; " + said(*change) : "";
		if (line.ends_with("; or run with --fit, which keeps every pair"))
			rest += " (fit)";
		if (change)
			line.erase(line.rfind("; change pair "));
		for (auto &[re, as] : words)
			line = std::regex_replace(line, re, as);
		all += line + rest + text.substr(nl, 1);
	}
	return all;
}

// The end of the facts for key -1000 (shifted key 0) in a case of one pair.
const std::string div0 =
	": -1000 div0 @1; @1 /0 pair 1: 0 / 0; pair 1 key -1000 < -995 (pair 1 output 4) (fit)\n";

// The input line of a case of the count N, when negative, or of PAIRS; the
// column of each key goes to *COLUMNS.
std::string case_line(const std::vector<std::pair<int, int>> &pairs, long long n,
		      std::vector<size_t> *columns = nullptr)
{
	std::string line = std::to_string(n < 0 ? n : (long long)pairs.size());
	for (size_t i = 0; n >= 0 && i < pairs.size(); i++) {
		if (columns)
			columns->push_back(line.size() + 2);
		line.append(" ")
			.append(std::to_string(pairs[i].first))
			.append(" ")
			.append(std::to_string(pairs[i].second));
	}
	return line;
}

TEST(Check, Table)
{
	std::string alike = "111"; // one pair 111 times
	for (int i = 0; i < 111; i++)
		alike += " 5 1005";
	struct {
		const char *name;
		std::string input;
		int status;
		std::string err; // the facts of each line, without "mapgen: <stdin>:"
	} cases[] = {
		{"right programs: silent", "2  5 7  3 1\n3\n4 1\n4 2\n9 9\n0\n", 0, ""},
		{"a duplicate key is shadowed by its first pair", "3 4 1 4 2 9 9 0", 0, ""},
		{"a negative count has no keys", "-2 0", 0, ""},
		// Right, though steps work on a pair again or on nothing new.
		{"one pair 111 times: every step takes slot 1 again", alike + " 0", 0, ""},
		{"each output its shifted key: the largest taken again", "3 7 1007 5 1005 9 1009 0",
		 0, ""},
		{"each output its negative shifted key: divisor -1, multiplier 0",
		 "3 -1005 -5 -1007 -7 -2000 -1000 0", 0, ""},
		{"an output chosen again", "2 5 2000 3 1 0", 3,
		 "1:10: case 1, pair 2: 3 -> 1003 not 1; unhandled 2; pair 1 output 2000 >= pair 2 key "
		 "1003 (fit)\n"},
		{"an output chosen again, equal to the key", "2 5 1003 3 1 0", 3,
		 "1:10: case 1, pair 2: 3 -> 1003 not 1; unhandled 2; pair 1 output 1003 >= pair 2 key "
		 "1003 (fit)\n"},
		{"an output changed by a later step", "2 3 1 5 1003 0", 3,
		 "1:7: case 1, pair 2: 5 -> 1 not 1003; @2 /1003 pair 1: 1003 -> 1 not 1003; pair 2 "
		 "output 1003 >= pair 1 key 1003 (fit)\n"},
		{"a key changed before its step", "2 -1500 5 -900 3 0", 3,
		 "1:3: case 1, pair 1: -1500 -> -15 not 5; @1 /100 pair 2: -500 -> -15 not -500; pair 1 "
		 "key -1500 < -994 (pair 1 output 5) (fit)\n"},
		{"a shifted key below 0, after a case", "3\n4 1\n4 2\n9 9\n1\n-2000 3\n-2\n0\n", 3,
		 "6:1: case 2, pair 1: -2000 -> -1000 not 3; unhandled 1; pair 1 key -2000 < -996 (pair 1 "
		 "output 3) (fit)\n"},
		// Alone, the second case is right: its step would divide by -1 on
		// its own slot, not on slot 1 of the case before.
		{"a key right alone, wrong after a case", "2 5 1 3 2\n1 -1001 0\n0\n", 3,
		 "2:3: case 2, pair 1: -1001 -> -1 not 0; unhandled 1; pair 1 key -1001 < -999 (fit)\n"},
		{"divisor -1 on the key's own slot", "2 5 6 7 8 1 -2000 3 0", 3,
		 "1:13: case 2, pair 1: -2000 -> 1002000 not 3; @1 /-1 pair 1: -1000 -> 1002000 not 3; "
		 "pair 1 key -2000 < -996 (pair 1 output 3) (fit)\n"},
		// There, the key -1001 maps right, as does a key whose shifted key
		// is its output (the multiplier is 0).
		{"divisor -1 on the key's own slot, multiplier 0", "1 -1005 -5 0", 0, ""},
		{"divisor 0: a shifted key of 0", "1 -1000 4 0", 3, "1:3: case 1, pair 1" + div0},
		{"divisor 0: an output of 0 chosen again", "2 5 0 -2000 7 0", 3,
		 "1:3: case 1, pair 1: 5 div0 @2; @2 /0 pair 1 again: 0 / 0; pair 2 key -2000 < -992 "
		 "(pair 2 output 7) (fit)\n"},
		// Pair 1's output 0 is taken again because pair 2's key is below
		// -999: that key is the change to make, to above its own output.
		{"divisor 0 because of another pair's key", "2 5 0 -1005 3 0", 3,
		 "1:3: case 1, pair 1: 5 div0 @2; @2 /0 pair 1 again: 0 / 0; pair 2 key -1005 < -996 "
		 "(pair 2 output 3) (fit)\n"},
		{"a product outside 32 bits", "1 -2147483648 0 0", 3,
		 "1:3: case 1, pair 1: -2147483648 range @1; @1 /-1 pair 1: 2147482648 * -2147482648 = "
		 "-4611681723461091904; pair 1 key -2147483648 < -999 (fit)\n"},
		{"a quotient outside 32 bits", "2 -1001 -2147483648 -1002 0 0", 3,
		 "1:3: case 1, pair 1: -1001 range @2; @2 /-1 pair 1 again: -2147483648 / -1 = "
		 "2147483648; pair 1 key -1001 < -999 & output -2147483648 < 0\n"},
		{"divisor -1 on a pair again", "2 -1001 -2147483648 -2000 0 0", 3,
		 "1:3: case 1, pair 1: -1001 range @2; @2 /-1 pair 1 again: -2147483648 / -1 = "
		 "2147483648; pair 1 key -1001 < -999 & output -2147483648 < 0\n"},
		{"a difference outside 32 bits", "2 -2000001000 0 -998 3 0", 3,
		 "1:3: case 1, pair 1: -2000001000 range @1; @1 /2 pair 2: -2000000000 - 1000000000 = "
		 "-3000000000; pair 1 key -2000001000 < -999 (fit)\n"},
		// Where the two machines differ, the line says what each gives.
		{"the rounding decides, both wrong", "2 -1500 5 100 3 0", 3,
		 "1:3: case 1, pair 1: -1500 -> -500 not 5 | -> 597 not 5; f: @1 /1100 pair 2: -500 -> "
		 "597 not -500; pair 1 key -1500 < -994 (pair 1 output 5) (fit)\n"},
		{"the rounding decides, truncating is right", "2 5 -3 3 0 0", 3,
		 "1:3: case 1, pair 1: 5 -> -3 right | -> 1000 not -3; f: @2 /1003 pair 2: -3 -> 1000 "
		 "not -3; pair 1 output -3 < 0 (fit)\n"},
		{"outside 32 bits only when rounding down", "2 -998 -1499999998 -1003 0 0", 3,
		 "1:20: case 1, pair 2: -1003 -> 1499999997 not 0 | range @1; t: @1 /2 pair 1: -3 -> "
		 "1499999997 not -3; pair 2 key -1003 < -999 (fit)\n"},
		{"outside 32 bits only when truncating",
		 "3 2147482647 1000 -2147482648 999 1001 -1002 0", 3,
		 "1:19: case 1, pair 2: -2147482648 range @2 | -> 999 right; t: @2 /2001 pair 3: "
		 "-1073204 * 3003 = -3222831612; pair 2 key -2147482648 < 1 (pair 1 output 1000)\n"},
		{"a fault at different steps", "2 -2147483648 3 999 0 0", 3,
		 "1:3: case 1, pair 1: -2147483648 div0 @2 | range @1; t: @1 /1999 pair 2: -2147482648 "
		 "-> -926 not -2147482648; pair 1 key -2147483648 < -996 (pair 1 output 3)\n"},
		// Out of range at the same step on both, in the difference when
		// truncating and in the product when rounding down: one verdict.
		{"outside 32 bits, each in its own way",
		 "2 -675161829 -1219620006 418217880 1905142045 0", 3,
		 "1:3: case 1, pair 1: -675161829 range @1; t: @1 /418218880 pair 2: -675160829 - "
		 "1486923165 = -2162083994; pair 1 key -675161829 < -999 & output -1219620006 < 0\n"},
		// The first step leaves the first pair's output in slot 0, which
		// the second step chooses again: key -1000 is never handled.
		{"each wrong case", "2 7 3 -1000 1\n1 5 7\n2 1 2 -1000 9\n0", 3,
		 "1:7: case 1, pair 2: -1000 -> 0 not 1; unhandled 2; pair 2 key -1000 < -996 (pair 1 "
		 "output 3) (fit)\n"
		 "3:7: case 3, pair 2: -1000 -> 0 not 9; unhandled 2; pair 2 key -1000 < -990 (pair 2 "
		 "output 9) (fit)\n"},
		// The change's bounds are the case's: a key's shifted key above
		// every output that keeps the rule, an output below the smallest
		// shifted key; a pair that breaks the rule twice gets both.
		{"a key below -999, and below an output", "2 5 7 -1005 3 0", 3,
		 "1:7: case 1, pair 2: -1005 -> -5 not 3 | -> 993 not 3; f: @1 /1005 pair 1: -5 -> 993 "
		 "not -5; pair 2 key -1005 < -992 (pair 1 output 7) (fit)\n"},
		{"an output not below the smallest key", "3 181 407 53 407 556 277584383 0", 3,
		 "1:3: case 1, pair 1: 181 -> 1181 not 407; unhandled 1; pair 3 output 277584383 >= "
		 "pair 2 key 1053 (fit)\n"},
		{"a key and a negative output", "1 -1005 -2147483648 0", 3,
		 "1:3: case 1, pair 1: -1005 range @1; @1 /-1 pair 1: 5 * 2147483643 = 10737418215; "
		 "pair 1 key -1005 < -999 & output -2147483648 < 0 (fit)\n"},
		{"a key and an output too high", "2 5 3 -1500 2000 0", 3,
		 "1:7: case 1, pair 2: -1500 -> -500 not 2000 | -> 502 not 2000; f: @1 /1005 pair 1: "
		 "-500 -> 502 not -500; pair 2 key -1500 < 6 (pair 2 new output 1004) (taken 5 by pair 1) "
		 "& output 2000 >= pair 1 key 1005 (fit)\n"},
		// The key's bound passes over other pairs' keys: made so, the
		// change loses no pair's mapping.
		{"a key's bound that is another pair's key", "2 -2000 5 0 999 0", 3,
		 "1:3: case 1, pair 1: -2000 -> -999 not 5; @1 /1000 pair 2: -1000 -> -999 not -1000; "
		 "pair 1 key -2000 < 1 (pair 2 output 999) (taken 0 by pair 2) (fit)\n"},
		// Where every key the rule allows is taken, the line says so: no
		// change of the key then keeps every mapping.
		{"every key the rule allows is another pair's", "2 -1001 5 2147482647 2147483646 0",
		 3,
		 "1:3: case 1, pair 1: -1001 -> -1 not 5 | -> 0 not 5; f: @1 /2147483647 pair 2: -1 -> "
		 "0 not -1; pair 1 key -1001 < 2147482647 (pair 2 output 2147483646) (taken all from "
		 "2147482647)\n"},
		{"a key's bound past other pairs' keys", "3 -2000 5 -999 1 -998 2 0", 3,
		 "1:3: case 1, pair 1: -2000 -> -1000 not 5; unhandled 1; pair 1 key -2000 < -997 "
		 "(taken -999..-998) & output 5 >= pair 2 key 1 (fit)\n"},
		// The bound is where the rule holds again; the key may work below it.
		{"a key below its bound", "1 -1000 5 0", 3,
		 "1:3: case 1, pair 1: -1000 div0 @1; @1 /0 pair 1: 0 / 0; pair 1 key -1000 < -994 "
		 "(pair 1 output 5) (fit)\n"},
		{"the same key a little higher, below its bound and right", "1 -999 5 0", 0, ""},
		// A shifted key of 0 is not always a divisor: here an output taken
		// again is.
		{"a shifted key of 0 never handled", "2 5 7 -1000 3 0", 3,
		 "1:7: case 1, pair 2: -1000 -> 0 not 3; unhandled 2; pair 2 key -1000 < -992 (pair 1 "
		 "output 7) (fit)\n"},
		// No shifted key is above 2147483647, so neither is that output.
		{"an output above every key there can be", "1 -1000 2147483647 0", 3,
		 "1:3: case 1, pair 1: -1000 div0 @1; @1 /0 pair 1: 0 / 0; pair 1 key -1000 < "
		 "2147482647 (pair 1 new output 2147483646) & output 2147483647 >= max key "
		 "2147483647 (fit)\n"},
		{"a key on a later line", "1\n\n  -1000\n4 0", 3, "3:3: case 1, pair 1" + div0},
		{"bad input after a wrong case", "1 -1000 4\n1 x 0", 1,
		 "1:3: case 1, pair 1" + div0 + "2:3: expected an integer, found \"x\"\n"},
		{"the input ends after a wrong case", "1 -1000 4", 1,
		 "1:3: case 1, pair 1" + div0 +
			 "1:10: input ends after case 1 without a count of 0\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Result plain = run(c.input), r = run(c.input, {"--check"});
		EXPECT_EQ(r.status, c.status);
		EXPECT_TRUE(same_text(r.out, plain.out)) << "--check changed the programs";
		std::string want;
		for (size_t at = 0; at < c.err.size();) {
			size_t nl = c.err.find('\n', at);
			want += "mapgen: <stdin>:" + c.err.substr(at, nl + 1 - at);
			at = nl + 1;
		}
		EXPECT_EQ(facts(r.err), want) << "the lines:\n" << r.err;
	}
}

TEST(Check, TheChangeMadeAsSaidMakesTheCaseRight)
{
	// Cases that break the rule at one pair, each after cases that leave
	// stale slots (one a step on an earlier case's slot, itself wrong) and
	// a negative count. With the change made at the bounds the line gives,
	// --check has nothing to say of the case.
	const std::string before = "2 5 6 7 8\n1 -2000 3\n-2\n";
	const std::vector<std::vector<std::pair<int, int>>> cases = {
		{{5, 7}, {-1005, 3}},                      // a key, bound by an output
		{{181, 407}, {53, 407}, {556, 277584383}}, // an output, bound by the smallest key
		{{-1005, -2147483648}},                    // a key and a negative output
		{{5, 3}, {-1500, 2000}},                   // a key and an output too high
		{{-1000, 2147483647}},                     // an output above every key there can be
		{{5, 0}, {-1005, 3}},                      // a divide by 0 through another key
		{{5, 2000}, {3, 1}},                       // an output taken again
		{{5, -3}, {3, 0}},                         // one machine right
		{{-2000, 5}, {0, 999}},                    // a key whose bound is another pair's
		{{5, 3}, {-1500, 2000}, {6, 1}},           // a key past two other pairs' keys
	};
	for (auto &pairs : cases) {
		std::string text = case_line(pairs, 0);
		SCOPED_TRACE(text);
		Result r = run(before + text + "\n0\n", {"--check"});
		size_t at = r.err.find(": case 4, ");
		ASSERT_NE(at, std::string::npos) << r.err;
		std::string line = r.err.substr(at, r.err.find('\n', at) - at);
		auto change = read_change(line);
		ASSERT_TRUE(change.has_value()) << line;
		EXPECT_EQ(wrong_change(pairs, *change), "") << line;
		std::string fixed = case_line(apply_change(pairs, *change), 0);
		Result again = run(before + fixed + "\n0\n", {"--check"});
		EXPECT_EQ(lost_mapping(pairs, apply_change(pairs, *change)), "") << line;
		EXPECT_TRUE(again.err.find(": case 4, ") == std::string::npos)
			<< line << "\nmade as said, " << fixed << ":\n"
			<< again.err;
	}
}

TEST(Check, KeyAcrossInputBlocks)
{
	// The key of a wrong case ends before, at and after the first input block.
	for (size_t at = input_block - 6; at <= input_block + 4; at++) {
		std::string input = "1 5 7\n" + std::string(at - 6, ' ') + "1 -1000 4 0";
		Result r = run(input, {"--check"});
		EXPECT_EQ(r.status, 3);
		EXPECT_EQ(facts(r.err), "mapgen: <stdin>:2:" + std::to_string(at - 6 + 3) +
						": case 2, pair 1" + div0);
	}
}

TEST(Check, VerdictsShareTheWritesOfThePrograms)
{
	// Every case is wrong: its line waits, and goes out in one write call
	// with the lines gathered since, right after the programs that it
	// follows, not in a write call of its own.
	std::string input;
	for (int i = 0; i < 20000; i++)
		input += "1 -1000 4\n";
	input += "0\n";
	long writes[2];
	std::string lines;
	for (bool checked : {false, true}) {
		int in = memfile(input), out = memfile(""), err = memfile("");
		std::vector<std::string> args;
		if (checked)
			args.push_back("--check");
		EXPECT_EQ(run_fds(in, out, err, args, {}, &writes[checked]), checked ? 3 : 0);
		lines = slurp(err);
		EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), checked ? 20000 : 0);
		for (int fd : {in, out, err})
			close(fd);
	}
	if (writes[0] < 0)
		GTEST_SKIP() << "the write calls of an ended process are in /proc/PID/io, "
				"which only a user who may trace any process (root) can read";
	// Each time the programs go out (as often as without --check), the
	// lines gathered since go out after them; a buffer of lines that fills
	// first sends both out. So: twice the write calls of a plain run, and a
	// pair for each buffer of lines (256 KiB; taken here as 128 KiB), not
	// one a line.
	EXPECT_LE(writes[1], 2 * writes[0] + (long)lines.size() / 65536 + 2)
		<< writes[0] << " write calls without --check, " << writes[1] << " with it, for "
		<< lines.size() << " bytes of verdicts";
}

// The slots of the case table as the steps leave them, carried from case to
// case as the tool carries them: values, outputs, and the slot chosen last.
struct Slots {
	long long a[111] = {}, b[111] = {};
	int last = 0;
};

// The facts that --check must give for case C (from 1): its program, as the
// plain reading writes it, run by the tests' own interpreter on each
// machine, and the slot that each step works on, found by replaying the
// program's divisors on SLOTS (the lowest slot holding the divisor, or for
// -1 the slot chosen last). Empty for a right program; else the facts
// without the pair to change, and the pair in *PAIR.
std::string expected_facts(const std::string &program,
			   const std::vector<std::pair<int, int>> &pairs, Slots &slots,
			   size_t *pair)
{
	const int n = (int)pairs.size();
	std::vector<long long> div, mul;
	std::istringstream lines(program);
	for (std::string ln, prev; std::getline(lines, ln); prev = ln)
		if (ln.rfind("NUM ", 0) == 0 && (prev == "DUP" || prev == "DIV"))
			(prev == "DUP" ? div : mul).push_back(std::stoll(ln.substr(4)));
	for (int i = 0; i < n; i++) {
		slots.a[i] = pairs[i].first + 1000;
		slots.b[i] = pairs[i].second;
	}
	std::vector<int> slot;
	for (long long d : div) {
		int j = slots.last;
		if (d != -1)
			for (j = 0; slots.a[j] != d; j++)
				;
		slot.push_back(j);
		slots.a[j] = slots.b[j];
		slots.last = j;
	}
	auto first_on = [&](int j) {
		return std::find(slot.begin(), slot.end(), j) - slot.begin();
	};
	// Where the run E of pair I's key parts from the run that maps it right:
	// its step into *AT (the number of steps: never handled), and how.
	auto parts = [&](const Exec &e, bool floor, int i, size_t *at) -> std::string {
		long long key = pairs[i].first + 1000, out = pairs[i].second;
		long own = first_on(i);
		for (size_t s = *at = 0; s < e.start.size(); *at = ++s) {
			long long y = e.start[s], d = div[s], m = mul[s];
			std::ostringstream where;
			where << "@" << s + 1 << " /" << d << " pair " << slot[s] + 1
			      << (first_on(slot[s]) < (long)s ? " again: " : ": ");
			std::string here = where.str();
			long long q =
				d == 0 ? 0 : y / d - (floor && y % d != 0 && (y < 0) != (d < 0));
			if (!e.ok && s + 1 == e.start.size()) { // the step that failed
				if (d == 0)
					return here + std::to_string(y) + " / 0";
				if (e.op == "DIV")
					return here + std::to_string(y) + " / " +
					       std::to_string(d) + " = " + std::to_string(q);
				if (e.op == "MUL")
					return here + std::to_string(q) + " * " +
					       std::to_string(m) + " = " + std::to_string(q * m);
				return here + std::to_string(y) + " - " + std::to_string(q * m) +
				       " = " + std::to_string(y - q * m);
			}
			long long after = s + 1 < e.start.size() ? e.start[s + 1] : e.value;
			long long right = (long)s < own ? key : out;
			if (after != right)
				return here + std::to_string(y) + " -> " + std::to_string(after) +
				       " not " + std::to_string(right);
		}
		return "unhandled " + std::to_string(i + 1);
	};
	auto ends = [](const Exec &e) {
		if (e.ok)
			return "-> " + std::to_string(e.value);
		return std::string(e.error.rfind("division by zero", 0) == 0 ? "div0" : "range") +
		       " @" + std::to_string(e.step);
	};
	std::set<int> seen;
	for (int i = 0; i < n; i++) {
		auto [key, out] = pairs[i];
		if (!seen.insert(key).second)
			continue; // shadowed by the key's first pair
		Exec t = execute(program, key), f = execute(program, key, true);
		bool wrong[2] = {!t.ok || t.value != out, !f.ok || f.value != out};
		if (!wrong[0] && !wrong[1])
			continue;
		*pair = i + 1;
		std::string v = std::to_string(key) + " ", ws = std::to_string(out);
		if (ends(t) == ends(f))
			v += ends(t) + (t.ok ? " not " + ws : "");
		else
			v += ends(t) + (t.ok ? wrong[0] ? " not " + ws : " right" : "") + " | " +
			     ends(f) + (f.ok ? wrong[1] ? " not " + ws : " right" : "");
		// The why of the machine that parts first among those that get
		// it wrong, named where the other's differs.
		size_t at[2];
		std::string pt = parts(t, false, i, &at[0]), pf = parts(f, true, i, &at[1]);
		if (wrong[0] && wrong[1] && pt == pf)
			return v + "; " + pt;
		return v + (!wrong[0] || (wrong[1] && at[1] < at[0]) ? "; f: " + pf : "; t: " + pt);
	}
	return "";
}

// The input line named by the first line where GOT and WANT, facts for an
// input of one case a line, part.
std::string case_at_difference(const std::string &got, const std::string &want,
			       const std::string &input)
{
	size_t at = (size_t)(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
			     got.begin());
	at = got.rfind('\n', at == 0 ? 0 : at - 1);
	at = at == std::string::npos ? 0 : at + 1;
	const std::string &text = at < got.size() ? got : want;
	size_t line = std::stoul(text.substr(at + sizeof "mapgen: <stdin>:" - 1));
	size_t from = 0;
	for (size_t l = 1; l < line; l++)
		from = input.find('\n', from) + 1;
	return input.substr(from, input.find('\n', from) - from);
}

TEST(Check, AgreesWithTheInterpreterOnRandomStreams)
{
	// Each kind of line, by its facts; each must occur, as must right
	// programs and cases where one pair alone breaks the rule.
	const std::string right = "right", alone = "the change: the one pair that breaks the rule";
	const std::pair<std::string, std::regex> kinds[] = {
		{"a step changes the key", std::regex("pair \\d+: -?\\d+ -> .*; pair \\d+ key")},
		{"a step changes the output",
		 std::regex("pair \\d+: -?\\d+ -> .*; pair \\d+ output")},
		{"a key never handled", std::regex("unhandled")},
		{"an output taken again", std::regex(" again: ")},
		{"divisor -1 on the key's own slot", std::regex("/-1 pair \\d+: ")},
		{"division by 0", std::regex(" / 0")},
		{"a quotient outside 32 bits", std::regex("-2147483648 / -1 = ")},
		{"a product outside 32 bits", std::regex(" \\* ")},
		{"a difference outside 32 bits", std::regex(" - -?\\d+ = ")},
		{"the machines differ", std::regex(" \\| ")},
		{"one machine is right", std::regex(" right")},
		{"the change: a key", std::regex(" key -?\\d+ < -999$")},
		{"the change: a key, bound by an output",
		 std::regex(" key -?\\d+ < -?\\d+ \\(pair")},
		{"the change: a key and an output", std::regex(" key .* & output ")},
		{"the change: a key past other pairs' keys", std::regex("\\(taken ")},
		{"the change: a negative output", std::regex(" output -?\\d+ < 0$")},
		{"the change: an output not below a key", std::regex(" >= pair \\d+ key -?\\d+$")},
	};
	// Where one pair alone breaks the rule, the change made as the line
	// says makes the case right: each kind of change must be made.
	const std::string fixed_kinds[] = {"a key", "a key and its output", "a negative output",
					   "an output too high"};
	std::mt19937 rng(17);
	std::map<std::string, int> counts;
	// 20 rounds take well under a second; MAPGEN_CHECK_ROUNDS asks for more.
	const char *rounds = getenv("MAPGEN_CHECK_ROUNDS");
	for (int round = 0, last = rounds ? atoi(rounds) : 20; round < last; round++) {
		// One case a line: cases right by construction (keys and outputs in
		// 0..999) and cases with values that make wrong programs.
		std::string input;
		std::vector<std::vector<std::pair<int, int>>> cases;
		std::vector<std::vector<size_t>> columns;
		std::vector<std::string> texts; // each case's line of input
		// Adds a case of the count N (when negative) or of PAIRS.
		auto add = [&](const std::vector<std::pair<int, int>> &pairs, long long n) {
			columns.emplace_back();
			texts.push_back(case_line(pairs, n, &columns.back()));
			cases.push_back(n < 0 ? std::vector<std::pair<int, int>>{} : pairs);
			input += texts.back() + "\n";
		};
		for (int c = 0; c < 40; c++) {
			int kind = (int)(rng() % 6);
			long long n = rng() % 10 == 0
					      ? -(long long)(rng() % 3) - 1
					      : 1 + (long long)(rng() % (rng() % 2 ? 111 : 6));
			auto value = [&]() -> long long {
				switch (kind) {
				case 0:
				case 5:
					return rng() % 1000;
				case 1:
					return (long long)(rng() % 4001) - 2000;
				case 2:
					return (long long)(rng() % 7) - 1003;
				case 3:
					return (int)rng();
				default: // near the ends of what a step can hold
					static const long long edge[] = {
						-2147483648LL, 2147483647, 0,     -1,
						-1000,         -1001,      -1002, -2000};
					return rng() % 3 ? edge[rng() % 8] : (int)rng();
				}
			};
			std::vector<std::pair<int, int>> pairs;
			for (long long i = 0; i < n; i++) {
				long long key = std::min<long long>(value(), 2147482647);
				long long shifted = key + 1000;
				long long out = std::clamp(
					value(), std::max(-2147483648LL, shifted - 2147483647),
					std::min(2147483647LL, shifted + 2147483648LL));
				pairs.emplace_back((int)key, (int)out);
			}
			if (kind == 5 && n > 0) {
				// A right case but for one pair, which breaks the rule
				// by its key, by a negative output, by an output not
				// below a key, or by its key and its output.
				auto &[key, out] = pairs[rng() % pairs.size()];
				int how = (int)(rng() % 4);
				if (how == 0 || how == 3)
					key = -1000 - (int)(rng() % 600);
				if (how == 1 || (how == 3 && rng() % 2))
					out = -1 - (int)(rng() % 1000);
				else if (how == 2 || how == 3)
					out = 1000 + (int)(rng() % 2000);
			}
			if (rng() % 40 == 0) {
				// After a case that chooses slot 0, a step on slot 0
				// turns -1 into -2147483648, which the next step, finding
				// nothing above -1 either, divides by -1.
				add({{0, 0}}, 1);
				pairs = {{-1001, -2147483648}, {-1002, (int)rng()}};
			} else if (rng() % 40 == 0) {
				// Divided by 2 and multiplied by -1, a value y becomes 1.5 y,
				// out of 32 bits below -1431655765.
				pairs = {{-1431657000 - (int)(rng() % 700000000),
					  (int)(rng() % 1000)},
					 {-998, 3}};
			}
			add(pairs, n);
		}
		input += "0\n";
		auto want_out = model(input);
		ASSERT_TRUE(want_out.has_value());
		auto progs = programs(*want_out);
		ASSERT_EQ(progs.size(), cases.size());
		Result r = run(input, {"--check"});
		EXPECT_TRUE(same_text(r.out, *want_out));
		std::istringstream said(r.err);
		std::string want_err, got_err, line;
		Slots slots;
		auto fixed = cases; // with the change made where one pair breaks the rule
		std::set<size_t> fixes, taken_all;
		for (size_t c = 0; c < cases.size(); c++) {
			size_t pair = 0;
			std::string v = expected_facts(progs[c], cases[c], slots, &pair);
			if (v.empty()) {
				counts[right]++;
				continue;
			}
			std::string at = "mapgen: <stdin>:" + std::to_string(c + 1) + ":" +
					 std::to_string(columns[c][pair - 1]) + ": case " +
					 std::to_string(c + 1) + ", pair " + std::to_string(pair) +
					 ": ";
			want_err += at + v + "\n";
			std::getline(said, line);
			std::string got = facts(line);
			got_err += got.substr(0, got.rfind("; pair ")) + "\n";
			for (auto &[kind, re] : kinds)
				counts[kind] += std::regex_search(got, re);
			// The word on --fit where a fitted program fits: the keys'
			// spread and the outputs' add up to less than INT_MAX.
			long long klo = LLONG_MAX, khi = LLONG_MIN, olo = LLONG_MAX,
				  ohi = LLONG_MIN;
			for (auto [k, o] : cases[c]) {
				klo = std::min<long long>(klo, k),
				khi = std::max<long long>(khi, k);
				olo = std::min<long long>(olo, o),
				ohi = std::max<long long>(ohi, o);
			}
			bool fits = (khi - klo) + (ohi - olo) < INT_MAX;
			counts[fits ? "--fit would fit" : "--fit would not fit"]++;
			EXPECT_EQ(line.ends_with("; or run with --fit, which keeps every pair"),
				  fits)
				<< line;
			auto change = read_change(line);
			EXPECT_EQ(change ? wrong_change(cases[c], *change) : "no change to read",
				  "")
				<< "in the change of: " << line
				<< "\nthe input of the case: " << texts[c];
			if (!change || breaking_pairs(cases[c]).size() != 1 ||
			    change->pair >= cases[c].size())
				continue;
			counts[alone]++;
			fixed[c] = apply_change(cases[c], *change);
			fixes.insert(c);
			if (change->taken_all)
				taken_all.insert(c);
			counts["fixed, " + fixed_kinds[change->key ? change->output != Change::KEPT
						       : change->output == Change::NEGATIVE ? 2
											    : 3]]++;
		}
		EXPECT_TRUE(same_text(got_err, want_err))
			<< "; the input of the case:\n"
			<< case_at_difference(got_err, want_err, input);
		EXPECT_EQ(r.status, want_err.empty() ? 0 : 3);

		// The same stream with those changes made: no line for those
		// cases, wherever they stand.
		std::string again;
		for (size_t c = 0; c < cases.size(); c++)
			again += (texts[c][0] == '-' ? texts[c] : case_line(fixed[c], 0)) + "\n";
		std::istringstream still(run(again + "0\n", {"--check"}).err);
		while (std::getline(still, line)) {
			size_t c = std::stoul(line.substr(line.find(": case ") + 7)) - 1;
			EXPECT_EQ(fixes.count(c), 0u)
				<< "made as said, the change leaves the case wrong: " << texts[c]
				<< "\nbecame: " << line;
		}
		// No mapping lost, but where the line says that every key the
		// rule allows is another pair's.
		for (size_t c : fixes) {
			if (!taken_all.count(c)) {
				EXPECT_EQ(lost_mapping(cases[c], fixed[c]), "")
					<< "made as said, the change loses a mapping: " << texts[c];
			}
		}

		// A case that several pairs break, alone: each round makes a change
		// as said, and within as many rounds as breakers the case is
		// right, with no mapping lost on the way. Up to three cases of two
		// to eight breakers a stream, each round a run of its own.
		for (size_t c = 0, tried = 0; c < cases.size() && tried < 3; c++) {
			size_t breakers = breaking_pairs(cases[c]).size();
			if (breakers < 2 || breakers > 8)
				continue;
			tried++;
			auto now = cases[c];
			size_t round = 0;
			bool stuck = false; // no change keeps every mapping: the line says so
			for (;; round++) {
				std::string err = run(case_line(now, 0) + " 0", {"--check"}).err;
				if (err.empty())
					break;
				auto change = read_change(err.substr(0, err.find('\n')));
				ASSERT_TRUE(change.has_value()) << err;
				if (round == breakers || (stuck = change->taken_all))
					break;
				now = apply_change(now, *change);
				EXPECT_EQ(lost_mapping(cases[c], now), "")
					<< "in round " << round + 1 << " of " << texts[c] << ": "
					<< err;
			}
			EXPECT_TRUE(stuck || round < breakers + 1)
				<< texts[c] << " is still wrong after " << breakers << " rounds";
			counts["several breakers"]++;
			counts["several breakers, rounds"] += (int)round;
		}
	}
	// The mix, for whoever reads the log.
	std::vector<std::string> names{right,
				       alone,
				       "--fit would fit",
				       "--fit would not fit",
				       "several breakers",
				       "several breakers, rounds"};
	for (auto &[kind, re] : kinds)
		names.push_back(kind);
	for (auto &kind : fixed_kinds)
		names.push_back("fixed, " + kind);
	for (auto &kind : names) {
		std::cout << counts[kind] << " cases: " << kind << "\n";
		EXPECT_GT(counts[kind], 0) << kind;
	}
}

} // namespace
