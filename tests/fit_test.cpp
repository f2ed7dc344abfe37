// mapgen --fit: the plain program wherever it maps every key of its case
// right; elsewhere the fitted program, with a key shift and an output offset
// of its own, where one fits; and the general program everywhere else. The
// tests judge each program with the tests' own machine (machine.cpp), and
// hold the output to the plain reading's.
#include "plain.hpp"
#include "support.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace
{

// Whether a fitted program fits PAIRS: the keys' spread plus the outputs'
// below INT_MAX.
bool spreads_fit(const Pairs &pairs)
{
	auto [kl, kh] = std::minmax_element(pairs.begin(), pairs.end());
	auto [ol, oh] = std::minmax_element(pairs.begin(), pairs.end(),
					    [](auto &x, auto &y) { return x.second < y.second; });
	return (kh->first - (long long)kl->first) + (oh->second - (long long)ol->second) < INT_MAX;
}

// The output of the plain reading for INPUT, run as --fit, and its status.
std::pair<std::string, int> fit_model(const std::string &input)
{
	std::string out;
	int status = plain(input, &out, true);
	return {out, status};
}

// The pairs of the cases in INPUT, a stream of integers; a negative count
// has none.
std::vector<Pairs> pairs_of(const std::string &input)
{
	std::istringstream in(input);
	std::vector<Pairs> cases;
	for (long long n; in >> n && n != 0;) {
		cases.emplace_back();
		for (long long i = 0; i < n; i++) {
			int k, o;
			in >> k >> o;
			cases.back().emplace_back(k, o);
		}
	}
	return cases;
}

// Program text: "NUM V" and an operation.
std::string num(long long v, const char *op)
{
	return "NUM " + std::to_string(v) + "\n" + op + "\n";
}

// A test that adds BY where the value is T or more, or with SUB, takes BY
// off where it is T or less.
std::string test(long long t, long long by, const char *op = "ADD")
{
	long long q = ((1LL << 31) + std::llabs(t) - 1) / std::llabs(t);
	return "DUP\n" + num(t, "DIV") + num(q, "ADD") + num(q + 1, "DIV") + num(by, "MUL") + op +
	       "\n";
}

// The prologue of the residue stage with the prime P, the divisor D and the
// addend K.
std::string residue(long long p, long long d, long long k)
{
	return step(d, p) + num(k, "ADD") + step(p, p) + num((1LL << 31) - p, "ADD");
}

// The lines of a program, END included.
long long lines(const std::string &program)
{
	return std::count(program.begin(), program.end(), '\n') - 1;
}

// Keys and outputs of 111 pairs, over the whole 32-bit range, and the same
// keys with outputs spaced evenly from INT_MIN to INT_MAX.
std::string full_range(bool even)
{
	std::mt19937 rng(111);
	std::string text = "111";
	for (long long i = 0; i < 111; i++) // (appended: GCC 12 warns of " " + a string)
		text.append(" ")
			.append(std::to_string((int)rng()))
			.append(" ")
			.append(std::to_string(even ? INT_MIN + i * (4294967295LL / 110)
						    : (int)rng()));
	return text + " 0";
}

// The most lines a general program of N pairs may have; and the floor
// below which outputs that span less need no tests. A case of up to 111
// pairs has its modulus below 135743; a longer one, below 2^31 / 3.
long long most_lines(long long n)
{
	return n <= 111 ? 11 * n + 34 : 6 * n + 39 + 10 * (2 * (n - 1) / 3);
}
long long decoded_in_one(long long n)
{
	return n <= 111 ? (1LL << 31) - 135743 : (1LL << 31) - (1LL << 31) / 3;
}

// A case of N pairs, one a line, with keys and outputs from RNG as KIND
// makes them: "hash" keys over the whole range to 8 categories, "ids",
// keys from 100000 up each to its place, and "wide", keys and outputs over
// the whole range.
std::string long_case(std::mt19937 &rng, int n, const std::string &kind)
{
	std::string text = std::to_string(n) + "\n";
	for (int i = 0; i < n; i++) {
		long long key = kind == "ids" ? 100000 + i : (int)rng();
		long long out = kind == "hash" ? rng() % 8 : kind == "ids" ? i : (int)rng();
		text.append(std::to_string(key))
			.append(" ")
			.append(std::to_string(out))
			.append("\n");
	}
	return text;
}

TEST(Fit, Table)
{
	std::mt19937 rng(46);
	// A fitted program's prologue: it adds S, in one "NUM" where it can.
	auto add = [](long long s) { return num(s, "ADD"); };
	const std::string big = num(INT_MIN, "SUB"); // adds 2^31
	// Lines of a key and its output, to follow a first line: 111, and 8254.
	std::string table111, table;
	for (int i = 0; i < 8254; i++) {
		table += std::to_string(100000 + i) + " " + std::to_string(i % 8) + "\n";
		if (i == 110)
			table111 = table;
	}
	struct {
		const char *name;
		std::string input;
		std::string out; // empty: checked against the plain reading alone
		int status;
		std::string err;
	} cases[] = {
		{"a right program is kept", "1 5 7 0", p57, 0, ""},
		{"the count -2 and the input 0", "-2 0", head + tail, 0, ""},
		{"no case", "0", "", 0, ""},
		{"one pair, its key below -999", "1 -1500 7 0", add(1508) + step(8, 1) + tail, 0,
		 ""},
		// The outputs are raised by 4 and taken down again before END.
		{"a key below -999 and a negative output", "2 -1500 7 3 -4 0",
		 add(1512) + step(1515, 1515) + step(12, 1) + "NUM 4\nSUB\n" + tail, 0, ""},
		// The shift nearest 1000 that fits: the keys stay where 1000
		// puts them, and only the negative output is raised.
		{"the shift stays 1000 where it fits", "2 5 -3 4 7 0",
		 add(1000) + step(1005, 1005) + step(1004, 994) + "NUM 3\nSUB\n" + tail, 0, ""},
		{"an output taken again", "2 5 2000 3 1 0",
		 add(1998) + step(2003, 3) + step(2001, 2000) + tail, 0, ""},
		{"an output equal to the smallest shifted key", "2 5 1003 3 1 0",
		 add(1001) + step(1006, 3) + step(1004, 1003) + tail, 0, ""},
		{"duplicate keys: each key maps to its first pair's output",
		 "3 -1500 1 -1500 2 9 9 0",
		 add(1510) + step(1519, 1510) + step(10, 9) + step(10, 8) + tail, 0, ""},
		{"a shift of 2^31 + 1: two steps", "1 -2147483648 0 0",
		 big + add(1) + step(1, 1) + tail, 0, ""},
		{"a shift of 2^31 - 1: one NUM", "1 -2147483646 0 0",
		 add(2147483647) + step(1, 1) + tail, 0, ""},
		{"a shift of 2^31: its negation, subtracted", "1 -2147483647 0 0",
		 big + step(1, 1) + tail, 0, ""},
		{"an offset of 2^31 - 1: one NUM", "1 5 -2147483647 0",
		 add(1000) + step(1005, 1005) + "NUM 2147483647\nSUB\n" + tail, 0, ""},
		{"an offset of 2^31: its negation, added",
		 "2 1000000000 -2147483648 -1000000000 -2147483641 0",
		 add(1000000008) + step(2000000008, 2000000008) + step(8, 1) +
			 "NUM -2147483648\nADD\n" + tail,
		 0, ""},
		// Outputs near INT_MAX leave no room above them for the keys: they
		// are lowered instead, by the offset nearest 0 that makes room.
		{"outputs lowered to make room", "2 -1000 2147483647 5 2147483600 0",
		 add(2147483642) + step(2147483647, 2147483647 - 2147482594) + step(2147482642, 1) +
			 "NUM -1006\nSUB\n" + tail,
		 0, ""},
		{"a key at 2147483647, which a plain run refuses", "1 2147483647 5 0",
		 add(0) + step(2147483647, 2147483642) + tail, 0, ""},
		{"spreads that fit, just", "2 -2147483648 0 -1002 1000 0",
		 big + add(1001) + step(2147483647, 2147482647) + step(1001, 1001) + tail, 0, ""},
		// Spreads of INT_MAX - 1 again, with an offset: C = 5 leaves S one
		// value, which puts the largest key at INT_MAX and the least at
		// 1006, above the raised outputs.
		{"spreads that fit, just, an output below 0", "2 -2147483648 -5 -1007 1000 0",
		 big + add(1006) + step(2147483647, 2147482642) + step(1006, 1006) +
			 "NUM 5\nSUB\n" + tail,
		 0, ""},
		// A case that a plain run refuses leaves each of its slots holding
		// its output, and the slot chosen last as it was. Here the third
		// case's step finds nothing above -1 and works on slot 2, which the
		// second case left holding its output: the multiplier is 0, and the
		// program right. Were the slot left as read, the program would be
		// wrong, and fitted.
		{"after a refused key, its slots hold their outputs",
		 "2 7 1 5 2\n2 2147482000 0 2147483647 5\n1 -1005 -5\n0",
		 head + step(1007, 1006) + step(1005, 1003) + tail + add(0) +
			 step(2147483647, 2147483642) + step(2147482000, 2147482000) + tail + head +
			 step(-1, 0) + tail,
		 0, ""},
		// The second case chooses slot 1, then refuses slot 2; slot 1 is
		// chosen last, as before the case, and the third case's step works
		// on it: the key -1001 maps right there, whatever its output.
		{"after a refused multiplier, the slot chosen last is as before",
		 "1 5 7\n2 2147482000 0 2147481000 -1000000\n1 -1001 5\n0",
		 p57 + add(1000) + step(2147483000, 2146483000) + step(2147482000, 2147482000) +
			 "NUM 1000000\nSUB\n" + tail + head + step(-1, -6) + tail,
		 0, ""},

		// General programs, where no fitted program fits. The residue
		// stage: 65537 gives both keys the residue 32768, so P is 65539.
		{"keys at both ends: the residue stage", "2 -2147483648 0 2147483647 1 0",
		 residue(65539, 65541, 131072) + step(2147450876, 2147450875) +
			 step(2147450868, 2147450868) + tail,
		 0, ""},
		// The shift stage: the keys leave room, and the outputs take
		// two tests of their one gap, which goes across 0.
		{"outputs at both ends: the shift stage, a gap opened both ways",
		 "2 5 -2147483648 7 2147483647 0",
		 add(2147483640) + step(2147483647, 2147483642) + step(2147483645, 2147483645) +
			 num(-3, "ADD") + test(2, 2147483645) + test(-3, 2147483645, "SUB") + tail,
		 0, ""},
		// -3 is the highest low output, and keeps its place; -2^31, below
		// its squeezed gap, goes right below it, to -4.
		{"outputs -2^31 and -3: -3 stays, -2^31 goes to -4", "2 5 -2147483648 7 -3 0",
		 add(2147483640) + step(2147483647, 2147483646) + step(2147483645, 2147483645) +
			 num(-4, "ADD") + test(-4, 2147483644, "SUB") + tail,
		 0, ""},
		{"keys and outputs at both ends",
		 "2 -2147483648 -2147483648 2147483647 2147483647 0",
		 residue(65539, 65541, 131072) + step(2147450876, 2147450871) +
			 step(2147450868, 2147450868) + num(-3, "ADD") + test(2, 2147483645) +
			 test(-3, 2147483645, "SUB") + tail,
		 0, ""},
		{"all outputs equal", "2 -2147483648 7 2147483647 7 0",
		 num(0, "MUL") + num(7, "ADD") + tail, 0, ""},
		{"all outputs 0", "2 -2147483648 0 2147483647 0 -1 0",
		 num(0, "MUL") + tail + head + tail, 0, ""},
		// A shift of 2^31 + 1001 puts the keys from 1001 up: the outputs
		// have no room below 1001 but with their gap squeezed.
		{"spreads that do not fit, by one", "2 -2147483648 0 -1002 1001 0",
		 big + add(1001) + step(2147483647, 2147483645) + step(1001, 1001) + test(2, 999) +
			 tail,
		 0, ""},
		{"spreads that do not fit", "1 5 7\n2 -2147483648 0 2147482647 5\n1 3 4\n0",
		 p57 + residue(65537, 65539, 131072) + step(2147450877, 2147450877) +
			 step(2147449877, 2147449872) + tail + head + step(1003, 999) + tail,
		 0, ""},
		{"spreads that do not fit, and a plain run refuses a key",
		 "1 5 7\n2 -2147483648 0 2147483647 5\n0",
		 p57 + residue(65539, 65541, 131072) + step(2147450876, 2147450871) +
			 step(2147450868, 2147450868) + tail,
		 0, ""},
		{"spreads that do not fit, and a plain run refuses a key and a multiplier",
		 "2 2147483647 0 2147482000 -2147483648 0",
		 add(0) + step(2147483647, 2147483644) + step(2147482000, 2147482000) +
			 num(-3, "ADD") + test(-3, 2147483645, "SUB") + tail,
		 0, ""},
		{"spreads that do not fit, and a plain run refuses a multiplier",
		 "1 5 7\n2 2147482000 -2147483648 -2147483648 0\n0",
		 p57 + residue(65537, 65539, 131072) + step(2147450877, 2147450874) +
			 step(2147449230, 2147449230) + num(-3, "ADD") +
			 test(-3, 2147483645, "SUB") + tail,
		 0, ""},
		// Of the two stages, the shorter program; here both have 41
		// lines, as three keys that are 65537 apart share one label, and
		// the shift stage wins the tie.
		{"a tie between the stages: the shift stage",
		 "5 -2147145106 2147483647 -2147210643 2147483647 -2147210643 -1000 -2147079569 "
		 "2147483647 -400252 1000 0",
		 big + add(400251) + step(2147483647, 2147483647) + step(804330, 804329) +
			 step(738793, 738792) + step(673256, 673255) + add(1000) +
			 test(1001, 2147482646) + tail,
		 0, ""},
		// Layouts as wide as the room that the keys leave the shift stage:
		// labels from 5 up, and outputs from -3 to 2, 5 apart even with
		// their gap squeezed; labels from 4 up, and a gap from a low output
		// to 1 or from -2 to a high one, squeezed to 4.
		{"a layout as wide as the room of the shift stage",
		 "2 -1000000000 -3 1147483642 2 0",
		 residue(65537, 65539, 131072) + step(2147479955, 2147479950) +
			 step(2147447192, 2147447192) + num(-3, "ADD") + tail,
		 0, ""},
		{"a layout as wide as the room, from a low output up to 1",
		 "2 -1000000000 -2147483648 1147483643 1 0",
		 residue(65537, 65539, 131072) + step(2147479956, 2147479952) +
			 step(2147447192, 2147447192) + num(-3, "ADD") +
			 test(-3, 2147483645, "SUB") + tail,
		 0, ""},
		{"a layout as wide as the room, from -2 up to a high output",
		 "2 -1000000000 -2 1147483643 2147483647 0",
		 residue(65537, 65539, 131072) + step(2147479956, 2147479952) +
			 step(2147447192, 2147447192) + num(-2, "ADD") + test(2, 2147483645) + tail,
		 0, ""},
		// Labels from 4 up; squeezed, the gap from 1 to 2147483647 leaves
		// the outputs 4 apart, and the one from -2 to 1, between two
		// middle outputs, cannot be squeezed: the residue stage.
		{"a gap between two middle outputs, which no squeeze narrows",
		 "3 -1000000000 -2 0 1 1147483643 2147483647 0",
		 residue(65537, 65539, 131072) + step(2147483646, 2147483643) +
			 step(2147479956, 2147479952) + step(2147447192, 2147447192) +
			 num(-2, "ADD") + test(2, 2147483645) + tail,
		 0, ""},
		// Squeezed from 4 to 4, the gap from -2 to 2 gains nothing and
		// gets no test; the gap above the one from 2 up is squeezed after
		// it, as it is no wider.
		{"a squeezed gap that gains nothing gets no test",
		 "4 -1000000000 -2 -999999999 2 -999999998 2147483643 1147483638 2147483647 0",
		 add(1000000009) + step(2147483647, 2147483641) + step(11, 6) + step(10, 6) +
			 step(9, 9) + num(-2, "ADD") + test(4, 3) + test(3, 2147483640) + tail,
		 0, ""},
		// Cases of 111 pairs; the plain reading pins their bytes.
		{"111 pairs over the whole range", full_range(false), "", 0, ""},
		{"111 outputs spaced evenly: the longest decoder", full_range(true), "", 0, ""},
		// Longer cases, one program each; the plain reading pins their bytes.
		{"112 hash keys to 8 categories", long_case(rng, 112, "hash") + "0", "", 0, ""},
		{"1000 dense IDs", long_case(rng, 1000, "ids") + "0", "", 0, ""},
		{"2000 pairs over the whole range", long_case(rng, 2000, "wide") + "0", "", 0, ""},
		{"8254 hash keys, the most a case holds", long_case(rng, 8254, "hash") + "0", "", 0,
		 ""},
		// A long case leaves its first 111 slots holding their outputs, and
		// the slot chosen last as it was: here slot 3, chosen by the first
		// case. The third case's step finds nothing above -1 and works on
		// it: its multiplier is 0, and the program right. Were the slot
		// left as the first case had it (its output 3) under the long
		// case's output, the multiplier would not be 0, and the program
		// fitted.
		{"a long case leaves its slots holding their outputs",
		 "3 9 1 8 2 7 3\n" + long_case(rng, 112, "ids") + "1 -1005 -5\n0", "", 0, ""},
		{"8255 pairs: refused", long_case(rng, 8255, "hash") + "0", "", 1,
		 "mapgen: <stdin>:1:1: case 1 has 8255 pairs; at most 8254 fit with --fit: split a "
		 "case that long into cases of 8254 pairs or fewer; if 8255 is not a count, case 1's "
		 "count is missing\n"},
		{"a table of 8255 lines, its first key taken for a count", "9000 1\n" + table, "",
		 1,
		 "mapgen: <stdin>:1:1: the input looks like a table of 8255 lines of a key and its "
		 "output, not a case of 9000 pairs: split it into tables of 8254 lines or fewer and "
		 "run with --fit --table\n"},
		{"a table of 112 lines: --table, as --fit is there", "9000 1\n" + table111, "", 1,
		 "mapgen: <stdin>:1:1: the input looks like a table of 112 lines of a key and its "
		 "output, not a case of 9000 pairs: run with --table\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name + std::string(": ") + c.input.substr(0, 200));
		Result r = run(c.input, {"--fit"});
		auto [want, status] = fit_model(c.input);
		if (!c.out.empty()) {
			EXPECT_TRUE(same_text(r.out, c.out));
		}
		EXPECT_TRUE(same_text(r.out, want)) << "the plain reading";
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(status, c.status) << "the plain reading";
		EXPECT_EQ(r.err, c.err);
		// Every program maps its keys right, on both machines, in at most
		// most_lines(n) lines.
		auto progs = programs(r.out);
		auto pairs = pairs_of(c.input);
		if (c.status == 0) {
			ASSERT_EQ(progs.size(), pairs.size());
		}
		progs.resize(std::min(progs.size(), pairs.size()));
		for (size_t k = 0; k < progs.size(); k++) {
			EXPECT_EQ(mapping_fault(progs[k], pairs[k]), "") << "case " << k + 1;
			EXPECT_LE(lines(progs[k]), most_lines((long long)pairs[k].size()));
		}
		// --check checks what --fit wrote, and has nothing to say.
		Result both = run(c.input, {"--fit", "--check"});
		EXPECT_TRUE(same_text(both.out, r.out)) << "--fit --check";
		EXPECT_EQ(both.status, c.status) << "--fit --check";
		EXPECT_EQ(both.err, c.err) << "--fit --check";
	}
}

TEST(Fit, ALongCaseLeavesItsSlotsHoldingTheirOutputs)
{
	// As in Fit.Table: the third case's step works on slot 3, which the
	// long case left holding its output.
	std::mt19937 rng(3);
	Result r = run("3 9 1 8 2 7 3\n" + long_case(rng, 112, "ids") + "1 -1005 -5\n0", {"--fit"});
	auto progs = programs(r.out);
	ASSERT_EQ(progs.size(), 3u) << r.err;
	EXPECT_TRUE(same_text(progs[2], head + step(-1, 0) + tail));
}

// What kind of program --fit wrote for PAIRS, whose plain program is PLAIN
// (empty where a plain run refuses the stream).
std::string kind_of(const std::string &program, const Pairs &pairs, const std::string &plain)
{
	if (!plain.empty() && program == plain)
		return "plain kept";
	if (spreads_fit(pairs))
		return "fitted";
	if (program.rfind("NUM 0\nMUL\n", 0) == 0)
		return "general, all outputs equal";
	std::string stage = program.rfind("DUP\n", 0) == 0 ? "residue" : "shift";
	// A decoder with tests: only a test has "ADD" before a "NUM". (The shift
	// stage always has some: where a general program is written, the keys
	// leave the outputs less room than they span.)
	bool tests = program.find("\nADD\nNUM ") != std::string::npos;
	return "general, the " + stage + " stage" + (tests ? ", tests" : "");
}

TEST(Fit, RightOnRandomStreams)
{
	// Streams of cases of every kind, one a line, with stale slots and
	// negative counts between them. Under --fit: the output is the plain
	// reading's; every program maps every key of its case right on both
	// machines; every case whose plain program is right keeps it byte for
	// byte; a general program has at most most_lines(n) lines, and 6n + 19
	// where the outputs span less than decoded_in_one(n); and --fit --check
	// writes the same and has nothing to say. Each kind of program must
	// occur. Every fourth stream ends with a case longer than 111 pairs.
	std::mt19937 rng(35), long_rng(46);
	std::map<std::string, int> counts;
	long long longest = 0, longest_n = 0;
	const char *rounds = getenv("MAPGEN_FIT_ROUNDS");
	for (int round = 0, last = rounds ? atoi(rounds) : 20; round < last; round++) {
		// In half of the streams, cases that a plain run refuses: keys above
		// INT_MAX - 1000 and multipliers outside 32 bits.
		bool refusals = round % 2;
		Stream st = random_stream(rng, 40, refusals);
		if (round % 4 ==
		    3) { // from a generator of their own: the streams stay as they were
			const char *kind[] = {"hash", "ids", "wide"};
			int n = 112 + (int)(long_rng() % 2400);
			std::string text = long_case(long_rng, n, kind[round / 4 % 3]);
			Pairs pairs = pairs_of(text + "0").at(0);
			std::replace(text.begin(), text.end(), '\n', ' ');
			st.input.insert(st.input.size() - 2, text + "\n");
			st.cases.push_back(pairs);
			st.lines.push_back(text.substr(0, 80) + "...");
		}
		Result r = run(st.input, {"--fit"});
		auto [want, status] = fit_model(st.input);
		ASSERT_TRUE(same_text(r.out, want)) << "the plain reading's, round " << round;
		ASSERT_EQ(r.status, 0) << r.err;
		ASSERT_EQ(status, 0);
		EXPECT_EQ(r.err, "");
		Result both = run(st.input, {"--fit", "--check"});
		EXPECT_TRUE(same_text(both.out, r.out)) << "--fit --check, round " << round;
		EXPECT_EQ(both.status, 0);
		EXPECT_EQ(both.err, "");
		auto progs = programs(r.out);
		// The plain programs, where a plain run writes them all.
		std::vector<std::string> plain_progs;
		if (auto plain_out = model(st.input))
			plain_progs = programs(*plain_out);
		if (!refusals) {
			ASSERT_FALSE(plain_progs.empty()) << "a plain run refuses round " << round;
		}
		ASSERT_EQ(progs.size(), st.cases.size());
		for (size_t c = 0; c < progs.size(); c++) {
			const Pairs &pairs = st.cases[c];
			std::string where = "case " + std::to_string(c + 1) + " of round " +
					    std::to_string(round) + ": " + st.lines[c];
			if (pairs.empty()) {
				EXPECT_EQ(progs[c], head + tail) << where;
				continue;
			}
			EXPECT_EQ(mapping_fault(progs[c], pairs), "") << where;
			std::string plain = plain_progs.empty() ? "" : plain_progs[c];
			bool plain_right = !plain.empty() && mapping_fault(plain, pairs) == "";
			std::string kind = kind_of(progs[c], pairs, plain);
			EXPECT_EQ(plain_right, kind == "plain kept") << where;
			counts[kind]++;
			if (plain.empty())
				counts["in a stream that a plain run refuses"]++;
			if (pairs.size() > 111)
				counts["longer than 111 pairs"]++;
			if (kind.rfind("general", 0) != 0)
				continue;
			long long n = (long long)pairs.size(), len = lines(progs[c]);
			EXPECT_LE(len, most_lines(n)) << where;
			auto [lo, hi] = std::minmax_element(
				pairs.begin(), pairs.end(),
				[](auto &x, auto &y) { return x.second < y.second; });
			if ((long long)hi->second - lo->second < decoded_in_one(n)) {
				EXPECT_LE(len, 6 * n + 19) << where;
			}
			if (len - 11 * n > longest - 11 * longest_n)
				longest = len, longest_n = n;
		}
	}
	std::cout << "the longest general program for its pairs: " << longest << " lines for "
		  << longest_n << " pairs\n";
	for (const char *kind : {"plain kept", "fitted", "general, all outputs equal",
				 "general, the shift stage, tests", "general, the residue stage",
				 "general, the residue stage, tests",
				 "in a stream that a plain run refuses", "longer than 111 pairs"}) {
		std::cout << counts[kind] << " cases: " << kind << "\n";
		EXPECT_GT(counts[kind], 0) << kind;
	}
}

} // namespace
