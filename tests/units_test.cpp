// The checker of --fit's programs (check_units), which --fit --check runs on
// every program that --fit writes. Those are right, so the tool never shows
// what the checker says of a wrong one: here it judges programs made wrong
// on purpose, beside the tests' own machine.
#include "../src/check.h"
#include "../src/fit.h"
#include "machine.hpp"
#include "support.hpp"

#include <climits>
#include <gtest/gtest.h>
#include <random>

namespace
{

// The text of the program P, written independently of the tool's writer.
std::string text_of(const units &p)
{
	auto num = [](long long v, const char *op) {
		return "NUM " + std::to_string(v) + "\n" + op + "\n";
	};
	std::string t;
	for (int i = 0; i < p.len; i++) {
		const unit &u = p.u[i];
		switch (u.op) {
		case unit::ADD:
			t += num(u.v[0], "ADD");
			break;
		case unit::SUB:
			t += num(u.v[0], "SUB");
			break;
		case unit::MUL:
			t += num(u.v[0], "MUL");
			break;
		case unit::STEP:
			t += step(u.v[0], u.v[1]);
			break;
		case unit::ABOVE:
		case unit::BELOW:
			t += "DUP\n" + num(u.v[0], "DIV") + num(u.v[1], "ADD") +
			     num(u.v[2], "DIV") + num(u.v[3], "MUL") +
			     (u.op == unit::ABOVE ? "ADD\n" : "SUB\n");
			break;
		case unit::DIV:
			t += num(u.v[0], "DIV");
			break;
		case unit::COLLAPSE:
			t += "DUP\n" + num(u.v[0], "DIV") + num(u.v[1], "MUL") +
			     num(u.v[2], "ADD") + "DIV\n";
			break;
		}
	}
	return t + "END\n\n";
}

// What check_units says of P for PAIRS: the pair, and its line.
std::pair<int, std::string> judged(const Pairs &pairs, const units &p)
{
	std::vector<int> key, out;
	for (auto [k, o] : pairs)
		key.push_back(k), out.push_back(o);
	char line[512] = "(nothing)";
	int at = check_units((int)pairs.size(), key.data(), out.data(), p, line, sizeof line);
	return {at, line};
}

// Whether FAULT, as mapping_fault() gives it, is of the key K.
bool of_key(const std::string &fault, int k)
{
	std::string at = "key " + std::to_string(k);
	return fault.rfind(at, 0) == 0 && fault.size() > at.size() &&
	       (fault[at.size()] == ' ' || fault[at.size()] == ':');
}

units program_of(const Pairs &pairs)
{
	std::vector<int> key, out;
	for (auto [k, o] : pairs)
		key.push_back(k), out.push_back(o);
	int n = (int)pairs.size();
	return fit_program(n, key.data(), out.data(), measure_case(n, key.data(), out.data()));
}

TEST(Units, WhatTheCheckerSaysOfAWrongProgram)
{
	struct {
		const char *name;
		Pairs pairs;
		std::vector<unit> program;
		int pair; // the first pair whose key maps wrong, or -1
		std::string line;
	} cases[] = {
		{"right",
		 {{5, 7}, {3, 1}},
		 {{unit::ADD, {1000}}, {unit::STEP, {1005, 998}}, {unit::STEP, {1003, 1002}}},
		 -1,
		 "(nothing)"},
		{"a multiplier one off",
		 {{5, 7}, {3, 1}},
		 {{unit::ADD, {1000}}, {unit::STEP, {1005, 998}}, {unit::STEP, {1003, 1001}}},
		 1,
		 "key 3 maps to 2, not 1"},
		// A fault is placed at the line whose instruction makes it.
		{"a divisor of 0, at the line of its DIV",
		 {{5, 7}},
		 {{unit::ADD, {1000}}, {unit::STEP, {1005, 998}}, {unit::ABOVE, {0, 1, 2, 1}}},
		 0,
		 "key 5 divides by 0 at line 11"},
		{"a sum past 32 bits in a test",
		 {{5, 7}},
		 {{unit::ADD, {1000}},
		  {unit::STEP, {1005, 998}},
		  {unit::ABOVE, {2, 2147483647, -2147483648, 1}}},
		 0,
		 "key 5 leaves the 32-bit range at line 13"},
		{"a sum past 32 bits",
		 {{5, 7}},
		 {{unit::ADD, {2147483647}}},
		 0,
		 "key 5 leaves the 32-bit range at line 2"},
		// -7 / 2 is -3 or -4; taken times 2 off -7, -1 or 1.
		{"the machines differ",
		 {{-7, -1}},
		 {{unit::STEP, {2, 2}}},
		 0,
		 "key -7 maps to -1 (right) when truncating, maps to 1 (not -1) when rounding down"},
		// A test whose quotients run past 1: 6 / 2 + 1 = 4, and 4 / 2 is 2,
		// so 6 gains 2 * 5; and -3 / 2 + 1, 0 or -1 as the machines round,
		// gives 0 or -1 / 2 = -1.
		{"a test that adds twice",
		 {{6, 11}},
		 {{unit::ABOVE, {2, 1, 2, 5}}},
		 0,
		 "key 6 maps to 16, not 11"},
		{"a test that takes off where the machines round down",
		 {{-3, -3}},
		 {{unit::ABOVE, {2, 1, 2, 5}}},
		 0,
		 "key -3 maps to -3 (right) when truncating, maps to -8 (not -3) when rounding down"},
		// A second divisor other than the first number plus 1: (2 / 2 + 1)
		// / 3 is 0, where a divisor of 2 would give 1.
		{"a test whose second divisor is not Q + 1",
		 {{2, 2}, {4, 9}},
		 {{unit::ABOVE, {2, 1, 3, 5}}},
		 -1,
		 "(nothing)"},
		{"the same, mapping a key wrong",
		 {{2, 7}},
		 {{unit::ABOVE, {2, 1, 3, 5}}},
		 0,
		 "key 2 maps to 2, not 7"},
		// (6 / 2 - 1) / 0; and (6 / 1 + 0) / 1 = 6, times 2147483647.
		{"a test that divides by 0 the second time",
		 {{6, 6}},
		 {{unit::ABOVE, {2, -1, 0, 5}}},
		 0,
		 "key 6 divides by 0 at line 7"},
		{"a test whose product leaves 32 bits",
		 {{6, 6}},
		 {{unit::ABOVE, {1, 0, 1, 2147483647}}},
		 0,
		 "key 6 leaves the 32-bit range at line 9"},
		// Known to add its number: the sum still leaves 32 bits.
		{"a test known to add, past 32 bits",
		 {{2147483000, 0}},
		 {{unit::ABOVE, {2, 1073741824, 1073741825, 1000}}},
		 0,
		 "key 2147483000 leaves the 32-bit range at line 10"},
		{"a test known to take off, past 32 bits",
		 {{-2147483000, 0}},
		 {{unit::BELOW, {-3, 715827883, 715827884, 1000}}},
		 0,
		 "key -2147483000 leaves the 32-bit range at line 10"},
		// A key given twice maps to its first pair's output.
		{"a key given twice",
		 {{5, 7}, {5, 8}},
		 {{unit::MUL, {0}}, {unit::ADD, {7}}},
		 -1,
		 "(nothing)"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		units p{(int)c.program.size(), {}};
		std::copy(c.program.begin(), c.program.end(), p.u);
		auto [at, line] = judged(c.pairs, p);
		EXPECT_EQ(at, c.pair);
		EXPECT_EQ(line, c.line);
		// The tests' machine agrees, on the same pair.
		std::string fault = mapping_fault(text_of(p), c.pairs);
		EXPECT_EQ(fault.empty(), c.pair < 0) << fault;
		if (c.pair >= 0) {
			EXPECT_TRUE(of_key(fault, c.pairs[c.pair].first)) << fault;
		}
	}
}

TEST(Units, TheCheckerAgreesWithTheMachine)
{
	// --fit's programs for random cases, right as they are, and each with
	// one number changed: the checker finds a program wrong just where the
	// tests' machine does, at the same pair.
	std::mt19937 rng(41);
	int right = 0, wrong = 0;
	for (int round = 0; round < 10; round++) {
		Stream st = random_stream(rng, 40, true);
		for (const Pairs &pairs : st.cases) {
			if (pairs.empty())
				continue;
			units p = program_of(pairs);
			for (int changed = 0; changed < 2; changed++) {
				if (changed) {
					unit &u = p.u[rng() % (unsigned)p.len];
					int &x = u.v[rng() % (unsigned)unit_numbers(u.op)];
					x = rng() % 2 ? (int)rng() : x ^ 1;
				}
				auto [at, line] = judged(pairs, p);
				std::string fault = mapping_fault(text_of(p), pairs);
				SCOPED_TRACE(case_line(pairs) + "\n" + text_of(p));
				ASSERT_EQ(at < 0, fault.empty()) << line << "\n" << fault;
				if (at >= 0) {
					EXPECT_TRUE(of_key(fault, pairs[at].first)) << line << "\n"
										    << fault;
				}
				(at < 0 ? right : wrong)++;
			}
		}
	}
	EXPECT_GT(right, 0);
	EXPECT_GT(wrong, 0);
}

TEST(Units, ANumberOutside32BitsEndsTheProcess)
{
	// Every number of a unit is proven a 32-bit value where it is made;
	// should a proof fail, the process ends at once rather than write it.
	EXPECT_EQ(number(INT_MIN), INT_MIN);
	EXPECT_EQ(number(INT_MAX), INT_MAX);
	for (int64_t v : {int64_t{INT_MAX} + 1, int64_t{INT_MIN} - 1, int64_t{1} << 40}) {
		SCOPED_TRACE(v);
		EXPECT_DEATH(number(v), "mapgen: a fault in mapgen: a number of a program, " +
						std::to_string(v) + ", leaves 32 bits");
	}
}

} // namespace
