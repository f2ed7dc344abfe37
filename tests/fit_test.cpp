// mapgen --fit: the plain program wherever it maps every key of its case
// right, and elsewhere one fitted to the case, with a key shift and an
// output offset of its own. The tests judge each program with the tests'
// own interpreter, and hold the output to the plain reading's.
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

using Pairs = std::vector<std::pair<int, int>>;

// Whether a fitted program fits PAIRS: the keys' spread plus the outputs'
// below INT_MAX.
bool spreads_fit(const Pairs &pairs)
{
	auto [kl, kh] = std::minmax_element(pairs.begin(), pairs.end());
	auto [ol, oh] = std::minmax_element(pairs.begin(), pairs.end(),
					    [](auto &x, auto &y) { return x.second < y.second; });
	return (kh->first - (long long)kl->first) + (oh->second - (long long)ol->second) < INT_MAX;
}

// The input of a case of PAIRS: its count and its pairs.
std::string text_of(const Pairs &pairs)
{
	std::string text = std::to_string(pairs.size());
	for (auto [k, o] : pairs)
		text.append(" ").append(std::to_string(k)).append(" ").append(std::to_string(o));
	return text;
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

TEST(Fit, Table)
{
	// A fitted program's prologue: it adds S, in one "NUM" where it can.
	auto add = [](const char *s) { return "NUM " + std::string(s) + "\nADD\n"; };
	const std::string big = "NUM -2147483648\nSUB\n"; // adds 2^31
	struct {
		const char *name;
		std::string input;
		std::string out;
		int status;
		std::string err;
	} cases[] = {
		{"a right program is kept", "1 5 7 0", p57, 0, ""},
		{"the count -2 and the input 0", "-2 0", head + tail, 0, ""},
		{"no case", "0", "", 0, ""},
		{"one pair, its key below -999", "1 -1500 7 0", add("1508") + step(8, 1) + tail, 0,
		 ""},
		// The outputs are raised by 4 and taken down again before END.
		{"a key below -999 and a negative output", "2 -1500 7 3 -4 0",
		 add("1512") + step(1515, 1515) + step(12, 1) + "NUM 4\nSUB\n" + tail, 0, ""},
		// The shift nearest 1000 that fits: the keys stay where 1000
		// puts them, and only the negative output is raised.
		{"the shift stays 1000 where it fits", "2 5 -3 4 7 0",
		 add("1000") + step(1005, 1005) + step(1004, 994) + "NUM 3\nSUB\n" + tail, 0, ""},
		{"an output taken again", "2 5 2000 3 1 0",
		 add("1998") + step(2003, 3) + step(2001, 2000) + tail, 0, ""},
		{"an output equal to the smallest shifted key", "2 5 1003 3 1 0",
		 add("1001") + step(1006, 3) + step(1004, 1003) + tail, 0, ""},
		{"duplicate keys: each key maps to its first pair's output",
		 "3 -1500 1 -1500 2 9 9 0",
		 add("1510") + step(1519, 1510) + step(10, 9) + step(10, 8) + tail, 0, ""},
		{"a shift of 2^31 + 1: two steps", "1 -2147483648 0 0",
		 big + add("1") + step(1, 1) + tail, 0, ""},
		{"a shift of 2^31 - 1: one NUM", "1 -2147483646 0 0",
		 add("2147483647") + step(1, 1) + tail, 0, ""},
		{"a shift of 2^31: its negation, subtracted", "1 -2147483647 0 0",
		 big + step(1, 1) + tail, 0, ""},
		{"an offset of 2^31 - 1: one NUM", "1 5 -2147483647 0",
		 add("1000") + step(1005, 1005) + "NUM 2147483647\nSUB\n" + tail, 0, ""},
		{"an offset of 2^31: its negation, added",
		 "2 1000000000 -2147483648 -1000000000 -2147483641 0",
		 add("1000000008") + step(2000000008, 2000000008) + step(8, 1) +
			 "NUM -2147483648\nADD\n" + tail,
		 0, ""},
		// Outputs near INT_MAX leave no room above them for the keys: they
		// are lowered instead, by the offset nearest 0 that makes room.
		{"outputs lowered to make room", "2 -1000 2147483647 5 2147483600 0",
		 add("2147483642") + step(2147483647, 2147483647 - 2147482594) +
			 step(2147482642, 1) + "NUM -1006\nSUB\n" + tail,
		 0, ""},
		{"a key at 2147483647, which a plain run refuses", "1 2147483647 5 0",
		 add("0") + step(2147483647, 2147483642) + tail, 0, ""},
		// A case that a plain run refuses leaves each of its slots holding
		// its output, and the slot chosen last as it was: here slot 2 of
		// the first case, which the third case's first step, finding no
		// value above -1, works on.
		{"after a refused multiplier, the slot chosen last stays",
		 "2 7 8 5 6\n2 2147481000 -1000000 2147482000 0\n2 -2147483648 0 -1001 1000\n0",
		 head + step(1007, 999) + step(1005, 999) + tail + add("1000") +
			 step(2147483000, 2146483000) + step(2147482000, 2147482000) +
			 "NUM 1000000\nSUB\n" + tail + head + step(-1, -1001) + step(1000, 0) +
			 tail,
		 3,
		 "mapgen: <stdin>:3:3: case 3: no key shift fits: keys from -2147483648 to -1001 and "
		 "outputs from 0 to 1000 span more than 2147483646 together\n"},
		// Here the third case's step works on slot 2 of the second, which
		// holds its output: the multiplier is 0, and the program right.
		{"after a refused key, its slots hold its outputs",
		 "2 7 8 5 6\n2 2147483647 5 2147483000 3\n1 -1005 -5\n0",
		 head + step(1007, 999) + step(1005, 999) + tail + add("0") +
			 step(2147483647, 2147483642) + step(2147483000, 2147482997) + tail + head +
			 step(-1, 0) + tail,
		 0, ""},
		// No shift fits: the plain program stays, the case is reported, and
		// the other cases get their programs.
		{"spreads that do not fit", "1 5 7\n2 -2147483648 0 2147482647 5\n1 3 4\n0",
		 p57 + head + step(2147483647, 2147483642) + step(5, 0) + tail + head +
			 step(1003, 999) + tail,
		 3,
		 "mapgen: <stdin>:2:3: case 2: no key shift fits: keys from -2147483648 to "
		 "2147482647 and outputs from 0 to 5 span more than 2147483646 together\n"},
		// Keys from -2147483648 to -1002 span 2147482646.
		{"spreads that do not fit, by one", "2 -2147483648 0 -1002 1001 0",
		 head + step(-1, -2147482648) + step(0, 0) + tail, 3,
		 "mapgen: <stdin>:1:3: case 1: no key shift fits: keys from -2147483648 to -1002 and "
		 "outputs from 0 to 1001 span more than 2147483646 together\n"},
		{"spreads that fit, just", "2 -2147483648 0 -1002 1000 0",
		 big + add("1001") + step(2147483647, 2147482647) + step(1001, 1001) + tail, 0, ""},
		// Where a plain run refuses the case too, the run ends as it does.
		{"no fit, and a plain run refuses the key",
		 "1 5 7\n2 -2147483648 0 2147483647 5\n0", p57, 1,
		 "mapgen: <stdin>:2:17: case 2, pair 2: key 2147483647 leaves the 32-bit range when "
		 "shifted by 1000\n"},
		// The key comes first, where a plain run stops reading.
		{"no fit, and a plain run refuses a key and a multiplier",
		 "2 2147483647 0 2147482000 -2147483648 0", "", 1,
		 "mapgen: <stdin>:1:3: case 1, pair 1: key 2147483647 leaves the 32-bit range when "
		 "shifted by 1000\n"},
		{"no fit, and a plain run refuses the multiplier",
		 "1 5 7\n2 2147482000 -2147483648 -2147483648 0\n0", p57, 1,
		 "mapgen: <stdin>:2:3: case 2, pair 1: shifted key 2147483000 minus output "
		 "-2147483648 leaves the 32-bit range\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name + std::string(": ") + c.input);
		Result r = run(c.input, {"--fit"});
		EXPECT_TRUE(same_text(r.out, c.out));
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(r.err, c.err);
		auto [want, status] = fit_model(c.input);
		EXPECT_TRUE(same_text(want, c.out)) << "the plain reading";
		EXPECT_EQ(status, c.status) << "the plain reading";
		// Every program of a case that fits maps its keys right.
		auto progs = programs(r.out);
		auto pairs = pairs_of(c.input);
		for (size_t k = 0; k < progs.size() && k < pairs.size(); k++)
			if (!pairs[k].empty() && spreads_fit(pairs[k])) {
				EXPECT_EQ(mapping_fault(progs[k], pairs[k]), "")
					<< "case " << k + 1;
			}

		// --check checks what --fit wrote: no line but for a case that no
		// shift fits, which is its own, with why no shift fits at its end.
		Result both = run(c.input, {"--fit", "--check"});
		EXPECT_TRUE(same_text(both.out, c.out)) << "--fit --check";
		EXPECT_EQ(both.status, c.status) << "--fit --check";
		std::istringstream fit_lines(r.err), check_lines(both.err);
		for (std::string f, ch; std::getline(fit_lines, f);) {
			ASSERT_TRUE(std::getline(check_lines, ch)) << "--fit --check misses: " << f;
			size_t why = f.find(": no key shift fits: ");
			if (why == std::string::npos) {
				EXPECT_EQ(ch, f);
				continue;
			}
			// "mapgen: <stdin>:L:C: case K" and then the line of --check.
			EXPECT_EQ(ch.substr(0, why), f.substr(0, why)) << ch;
			EXPECT_EQ(ch.compare(why, 7, ", pair "), 0) << ch;
			EXPECT_TRUE(ch.ends_with("; " + f.substr(why + 2))) << ch;
		}
		std::string more;
		EXPECT_FALSE(std::getline(check_lines, more))
			<< "--fit --check says more: " << more;
	}
}

TEST(Fit, RightOnRandomStreams)
{
	// Streams of cases of every kind, one a line, with stale slots and
	// negative counts between them. Under --fit: the output is the plain
	// reading's; every case that fits gets a program that maps every key
	// right; every case whose plain program is right keeps it byte for
	// byte; every other case is reported; and --fit --check is silent but
	// for those. Each outcome must occur.
	std::mt19937 rng(35);
	std::map<std::string, int> counts;
	const char *rounds = getenv("MAPGEN_FIT_ROUNDS");
	for (int round = 0, last = rounds ? atoi(rounds) : 20; round < last; round++) {
		// In half of the streams, cases that a plain run refuses: keys above
		// INT_MAX - 1000 and multipliers outside 32 bits.
		bool refusals = round % 2;
		std::string input;
		std::vector<Pairs> cases;
		for (int c = 0; c < 40; c++) {
			int kind = (int)(rng() % 7);
			long long n = rng() % 10 == 0
					      ? -(long long)(rng() % 3) - 1
					      : 1 + (long long)(rng() % (rng() % 2 ? 111 : 6));
			auto value = [&]() -> long long {
				switch (kind) {
				case 0:
					return rng() % 1000;
				case 1:
					return (long long)(rng() % 2001) - 1000;
				case 2:
					return (long long)(rng() % 20001) - 10000;
				case 3:
					return (long long)(rng() % 2000001) - 1000000;
				case 4:
					return (int)rng();
				case 5:
					return (long long)(rng() % 1000000001) - 500000000;
				default: { // near the ends of 32 bits
					static const long long edge[] = {
						-2147483648LL, -2147483647, 2147483647, 2147483646,
						2147482647,    -1001,       -1000,      0};
					return rng() % 3 ? edge[rng() % 8] : (int)rng();
				}
				}
			};
			Pairs pairs;
			for (long long i = 0; i < n; i++) {
				// Now and then the key of the first pair again.
				long long key = i > 0 && rng() % 16 == 0 ? pairs[0].first : value();
				long long out = value();
				if (!refusals) {
					key = std::min(key, 2147482647LL);
					out = std::clamp(
						out,
						std::max(-2147483648LL, key + 1000 - 2147483647),
						std::min(2147483647LL, key + 1000 + 2147483648LL));
				}
				pairs.emplace_back((int)key, (int)out);
			}
			input += (n < 0 ? std::to_string(n) : text_of(pairs)) + "\n";
			cases.push_back(n < 0 ? Pairs{} : pairs);
		}
		input += "0\n";
		Result r = run(input, {"--fit"});
		auto [want, status] = fit_model(input);
		ASSERT_TRUE(same_text(r.out, want)) << "the plain reading's, round " << round;
		ASSERT_EQ(r.status, status);
		auto progs = programs(r.out);
		// The plain programs, where a plain run writes them all.
		std::vector<std::string> plain_progs;
		if (auto plain_out = model(input))
			plain_progs = programs(*plain_out);
		if (!refusals) {
			ASSERT_FALSE(plain_progs.empty()) << "a plain run refuses round " << round;
		}
		// The cases reported, and the lines of --fit --check about them.
		std::set<size_t> reported;
		std::istringstream lines(r.err);
		for (std::string ln; std::getline(lines, ln);)
			if (size_t at = ln.find(": case "); at != std::string::npos)
				reported.insert(std::stoul(ln.substr(at + 7)) - 1);
		std::set<size_t> checked;
		std::istringstream check_lines(run(input, {"--fit", "--check"}).err);
		for (std::string ln; std::getline(check_lines, ln);)
			if (size_t at = ln.find(": case "); at != std::string::npos)
				checked.insert(std::stoul(ln.substr(at + 7)) - 1);
		EXPECT_EQ(checked, reported) << "--fit --check reports other cases";
		// A refused case that no shift fits ends the run.
		ASSERT_LE(progs.size(), cases.size());
		for (size_t c = 0; c < progs.size(); c++) {
			const Pairs &pairs = cases[c];
			std::string where = "case " + std::to_string(c + 1) + " of round " +
					    std::to_string(round) + ": " + text_of(pairs);
			if (pairs.empty()) {
				EXPECT_EQ(progs[c], head + tail) << where;
				continue;
			}
			bool plain_right =
				!plain_progs.empty() && mapping_fault(plain_progs[c], pairs) == "";
			if (!spreads_fit(pairs)) {
				counts["no shift fits"]++;
				bool right = mapping_fault(progs[c], pairs) == "";
				EXPECT_EQ(reported.count(c), right ? 0u : 1u) << where;
				if (!plain_progs.empty()) {
					EXPECT_EQ(progs[c], plain_progs[c]) << where;
				}
				continue;
			}
			EXPECT_EQ(mapping_fault(progs[c], pairs), "") << where;
			EXPECT_EQ(reported.count(c), 0u) << where;
			if (plain_right) {
				counts["plain kept"]++;
				EXPECT_EQ(progs[c], plain_progs[c]) << where;
				continue;
			}
			counts["fitted"]++;
			if (plain_progs.empty())
				counts["fitted, in a stream that a plain run refuses"]++;
			if (progs[c].rfind("NUM -2147483648\nSUB\n", 0) == 0)
				counts["fitted, a shift beyond one NUM"]++;
			if (progs[c].find("SUB\nEND\n") != std::string::npos &&
			    progs[c].find("MUL\nSUB\nEND\n") == std::string::npos)
				counts["fitted, an offset taken off"]++;
		}
	}
	for (const char *kind : {"plain kept", "fitted", "no shift fits",
				 "fitted, in a stream that a plain run refuses",
				 "fitted, a shift beyond one NUM", "fitted, an offset taken off"}) {
		std::cout << counts[kind] << " cases: " << kind << "\n";
		EXPECT_GT(counts[kind], 0) << kind;
	}
}

} // namespace
