// What mapgen writes for well-formed input.
#include "support.hpp"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace
{

// A case of 111 pairs with keys 110 down to 0 and outputs 0, and its program.
std::string full_case(std::string *program)
{
	std::vector<long long> ints{111};
	for (int i = 0; i < 111; i++)
		ints.insert(ints.end(), {110 - i, 0});
	std::string input = join(ints);
	ints.push_back(0);
	*program = *model(ints);
	return input;
}

TEST(Output, ExactPrograms)
{
	std::string full_out, full = full_case(&full_out) + " ";
	struct {
		const char *name;
		std::string input, out;
	} cases[] = {
		{"one pair", "1 5 7 0", head + step(1005, 998) + tail},
		{"two pairs, largest key first", "2 5 7 3 1 0",
		 head + step(1005, 998) + step(1003, 1002) + tail},
		{"equal keys: the first pair wins", "3 4 1 4 2 9 9 0",
		 head + step(1009, 1000) + step(1004, 1003) + step(1004, 1002) + tail},
		// A case of 8 pairs or more is ranked first: equal keys keep
		// their input order there too.
		{"equal keys in a ranked case: input order", "8 5 1 7 2 5 3 7 4 5 5 7 6 5 7 7 8 0",
		 head + step(1007, 1005) + step(1007, 1003) + step(1007, 1001) + step(1007, 999) +
			 step(1005, 1004) + step(1005, 1002) + step(1005, 1000) + step(1005, 998) +
			 tail},
		{"an output equal to a later key in a ranked case: the lower slot",
		 "8 9 1004 4 1 3 0 3 0 3 0 3 0 3 0 3 0 0",
		 head + step(1009, 5) + step(1004, 0) + step(1004, 0) + step(1004, 0) +
			 step(1004, 0) + step(1004, 0) + step(1004, 0) + step(1004, 0) + tail},
		{"an output above the keys is chosen again", "3 1 5000 2 3 0 1 0",
		 head + step(1002, 999) + step(1001, -3999) + step(5000, 0) + tail},
		{"key -1000 gives divisor 0", "1 -1000 4 0", head + step(0, -4) + tail},
		{"equal outputs chosen again: the lower slot, carried into the next case",
		 "8 1000 500 2000 500 -600 0 -600 0 -600 0 -600 0 -600 0 -600 0 2 -2000 3 -3000 4 0",
		 head + step(3000, 2500) + step(2000, 1500) + step(500, 0) + step(500, 0) +
			 step(500, 0) + step(500, 0) + step(500, 0) + step(500, 0) + tail + head +
			 step(-1, -1003) + step(3, 0) + tail},
		{"nothing above -1: divisor -1 on the slot chosen last", "2 5 6 7 8 1 -2000 3 0",
		 head + step(1007, 999) + step(1005, 999) + tail + head + step(-1, -1003) + tail},
		{"nothing chosen since the start: slot 0", "1 -2000 3 0",
		 head + step(-1, -1003) + tail},
		{"a value of exactly -1 is not above -1", "1 -1001 7 0",
		 head + step(-1, -8) + tail},
		{"stale slot above the new count", "2 1 1 1 1 1 -2147483648 2147483647 0",
		 head + step(1001, 1000) + step(1001, 1000) + tail + head + step(-1, 0) + tail},
		{"negative count: prologue and epilogue, no pairs", "-2 0", head + tail},
		{"negative count takes no pairs", "-1 1 5 7 0",
		 head + tail + head + step(1005, 998) + tail},
		{"nothing after the 0 is read", "1 5 7 0 x 1 2 3", head + step(1005, 998) + tail},
		{"0 alone", "0", ""},
		{"empty input", "", ""},
		{"white space only", " \t\r\n\v\f ", ""},
		{"signs and leading zeros", "+0001 -0005 +007 -00", head + step(995, 988) + tail},
		{"more leading zeros than 64 bits hold",
		 "1 00000000000000000005 -00000000000000000000000000007 +0000000000000000000000",
		 head + step(1005, 1012) + tail},
		{"negative outputs", "2 3 -5 8 -2147482000 0",
		 head + step(1008, 2147483008) + step(1003, 1008) + tail},
		{"divisor 0 with a large output", "1 -1000 2147483647 0",
		 head + step(0, -2147483647) + tail},
		{"CRLF lines", "1\r\n5 7\r\n0\r\n", head + step(1005, 998) + tail},
		// The edges of the 32-bit range.
		{"count at the bottom", "-2147483648 0", head + tail},
		{"key and output at the bottom", "1 -2147483648 -2147483648 0",
		 head + step(-1, 1000) + tail},
		{"shifted key at the top, multiplier at the top", "1 2147482647 0 0",
		 head + step(2147483647, 2147483647) + tail},
		{"output at the top", "1 0 2147483647 0", head + step(1000, -2147482647) + tail},
		{"multiplier at the bottom", "1 5 6 1 -1001 2147483647 0",
		 head + step(1005, 999) + tail + head + step(-1, -2147483648LL) + tail},
		// The same edges inside the buffer, where the reader takes a token in
		// one pass, and read byte by byte: across a refill, or ending just
		// at the end of a block. (The first token of the input comes before
		// any refill, and one at the end of the input meets the buffer's
		// end: both are read byte by byte.)
		{"output at the top, inside the buffer", "1 5 2147483647 0",
		 head + step(1005, 1005 - 2147483647LL) + tail},
		{"output at the top, across a refill", across("1 5", "2147483647", 5, " 0"),
		 head + step(1005, 1005 - 2147483647LL) + tail},
		{"output at the top, ending a block", across("1 5", "2147483647", 10, " 0"),
		 head + step(1005, 1005 - 2147483647LL) + tail},
		{"key and output at the bottom, across a refill after a sign",
		 across("1", "-2147483648", 1, " -2147483648 0"), head + step(-1, 1000) + tail},
		{"many leading zeros, inside the buffer", "1 000000000000000000005 7 0", p57},
		{"many leading zeros, at the start of the input", "000000000000000000001 5 7 0",
		 p57},
		{"many leading zeros, across a refill",
		 across("1", "000000000000000000005", 12, " 7 0"), p57},
		{"many leading zeros, at the end of the input", "1 5 7 -000000000000000000000",
		 p57},
		// A case of 111 pairs whose last step chooses slot 110; the next
		// case chooses nothing and works on slot 110, above its own count.
		// That slot holds its output, so the multiplier is 0 (slot 0 would
		// give -1003).
		{"stale slot above the count", full + "1 -2000 3 0",
		 full_out + head + step(-1, 0) + tail},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Result r = run(c.input);
		EXPECT_TRUE(same_text(r.out, c.out));
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		EXPECT_TRUE(same_text(model(c.input).value_or("(refused)"), c.out))
			<< "the plain reading";
	}
}

} // namespace

namespace
{

// A stream of NCASES random cases, ended by 0, with keys and outputs drawn
// by KEY and OUT.
template <class Key, class Out>
std::vector<long long> stream(std::mt19937 &rng, int ncases, int maxn, Key key, Out out)
{
	std::vector<long long> ints;
	std::uniform_int_distribution<int> count(1, maxn);
	for (int c = 0; c < ncases; c++) {
		int n = count(rng);
		ints.push_back(n);
		for (int i = 0; i < n; i++) {
			ints.push_back(key(rng));
			ints.push_back(out(rng));
		}
	}
	ints.push_back(0);
	return ints;
}

TEST(Output, ProgramsMapEveryKeyToItsFirstOutput)
{
	std::mt19937 rng(20261216);
	for (int maxkey : {999, 40, 3}) { // smaller ranges repeat keys more often
		SCOPED_TRACE("keys in 0.." + std::to_string(maxkey));
		std::uniform_int_distribution<int> key(0, maxkey), out(0, 999);
		auto ints = stream(rng, 60, 111, key, out);
		Result r = run(join(ints, "\n"));
		ASSERT_EQ(r.status, 0) << r.err;
		auto progs = programs(r.out);
		auto cases = cases_of(ints);
		ASSERT_EQ(progs.size(), 60u);
		size_t at = 0;
		for (size_t c = 0; c < progs.size(); c++) {
			const std::string &prog = progs[c];
			SCOPED_TRACE("case " + std::to_string(c + 1) + ", input \"" + cases[c] +
				     "\"");
			long long n = ints[at++];
			std::map<long long, long long> first;
			std::vector<long long> keys;
			for (long long i = 0; i < n; i++, at += 2) {
				first.emplace(ints[at], ints[at + 1]);
				keys.push_back(ints[at]);
			}
			EXPECT_EQ(std::count(prog.begin(), prog.end(), '\n'), 6 * n + 4);
			for (long long k : keys) {
				Exec e = execute(prog, k);
				ASSERT_TRUE(e.ok) << e.error << " for key " << k;
				EXPECT_EQ(e.value, first[k]) << "key " << k;
				EXPECT_LE(e.depth, 3);
			}
		}
	}
}

TEST(Output, MatchesPlainModelOnRandomStreams)
{
	// Counts, keys and outputs over wide ranges, so that the carried-over
	// slots, ties, negative counts and divisors of 0 and -1 all occur.
	std::mt19937 rng(7);
	auto wide = [](std::mt19937 &g) -> long long {
		switch (g() % 6) {
		case 0:
			return (int)g(); // anywhere in 32 bits
		case 1:
			return -1000 - (long long)(g() % 4); // around the shift
		case 2:
			return (long long)(g() % 5) - 2;
		default:
			return (long long)(g() % 3000) - 1500;
		}
	};
	for (int round = 0; round < 40; round++) {
		std::vector<long long> ints;
		for (int c = 0; c < 30; c++) {
			long long n = rng() % 8 == 0
					      ? -(long long)(rng() % 5) - 1
					      : 1 + (long long)(rng() % (rng() % 2 ? 111 : 6));
			ints.push_back(n);
			for (long long i = 0; i < n; i++) {
				// Keep the shifted key and its difference to the
				// output in 32 bits: beyond that is an error.
				long long key = std::min<long long>(wide(rng), 2147482647);
				long long shifted = key + 1000;
				ints.push_back(key);
				ints.push_back(std::clamp(
					wide(rng), std::max(-2147483648LL, shifted - 2147483647),
					std::min(2147483647LL, shifted + 2147483648LL)));
			}
		}
		ints.push_back(0);
		auto want = model(ints);
		ASSERT_TRUE(want.has_value());
		Result r = run(join(ints));
		ASSERT_EQ(r.status, 0) << r.err;
		ASSERT_TRUE(same_programs(r.out, *want, ints));
	}
}

TEST(Output, LayoutCarriesNoMeaning)
{
	std::mt19937 rng(11);
	std::uniform_int_distribution<int> v(0, 999);
	auto ints = stream(rng, 400, 111, v, v);
	std::string want = run(join(ints, "\n")).out;
	ASSERT_FALSE(want.empty());
	// Long tokens with leading zeros, odd white space and CRLF: tokens fall
	// across every input block boundary.
	std::string odd;
	const char *seps[] = {" ", "\t", "\r\n", "\n\n", "\v", "\f", "   \t "};
	for (size_t i = 0; i < ints.size(); i++) {
		odd += i % 3 ? "" : "+";
		odd.append(i % 37, '0');
		odd += std::to_string(ints[i]);
		odd += seps[i % 7];
	}
	struct {
		const char *name;
		std::string input;
	} layouts[] = {
		{"one line", join(ints, " ")},
		{"one per line, CRLF", join(ints, "\r\n") + "\r\n"},
		{"padded tokens, mixed white space", odd},
	};
	for (auto &l : layouts) {
		SCOPED_TRACE(l.name);
		Result r = run(l.input);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(same_text(r.out, want));
	}
}

TEST(Output, FullCase)
{
	std::vector<long long> ints{111};
	for (int i = 0; i < 111; i++) {
		ints.push_back(i);
		ints.push_back(110 - i);
	}
	ints.push_back(0);
	Result r = run(join(ints));
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 669 + 1);
	EXPECT_TRUE(same_programs(r.out, *model(ints), ints));
}

TEST(Output, NumbersOfEveryWidth)
{
	// Divisors and multipliers at both ends of every decimal width, the
	// multipliers with both signs. A divisor is never below -1, and a
	// multiplier of -2147483648 needs a slot carried over.
	std::vector<long long> ints, widths{2147483647};
	for (long long p = 1; p <= 1000000000; p *= 10)
		widths.insert(widths.end(), {p - 1, p});
	for (long long v : widths) {
		ints.insert(ints.end(), {1, v - 1000, 0}); // divisor v, multiplier v
		ints.insert(ints.end(), {1, -1000, v});    // divisor 0, multiplier -v
	}
	ints.insert(ints.end(), {1, 5, 6, 1, -1001, 2147483647, 0});
	Result r = run(join(ints));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_TRUE(same_programs(r.out, *model(ints), ints));
	EXPECT_NE(r.out.find("\nNUM -2147483648\n"), std::string::npos);
}

TEST(Output, NothingAboveMinusOne)
{
	// The case before leaves its last choice on slot 2. Then, in cases of
	// fewer than 8 pairs and of 8 or more (which are ranked first), no value
	// is above -1: the largest is exactly -1, in one of several places, or
	// below -1. Every step writes the divisor -1 and works on slot 2, which
	// now holds pair 3 of the new case. With a lead, the first two steps
	// choose slots 1 and 0 (outputs below -1) and the rest work on slot 0.
	for (int n : {7, 8, 9, 16, 17, 111})
		for (int at : {-1, 0, 1, n / 2, n - 1})
			for (bool lead : {false, true}) {
				SCOPED_TRACE("n " + std::to_string(n) + ", -1 at slot " +
					     std::to_string(at) + (lead ? ", after a lead" : ""));
				std::vector<long long> ints{3, 9, 1, 8, 2, 7, 3, n};
				for (int i = 0; i < n; i++)
					ints.insert(ints.end(),
						    {i == at ? -1001 : -1500 - i, -5 - i});
				if (lead) {
					ints[8] = 5;
					ints[10] = 7;
				}
				ints.push_back(0);
				Result r = run(join(ints));
				EXPECT_EQ(r.status, 0) << r.err;
				EXPECT_TRUE(same_programs(r.out, *model(ints), ints));
				// Without a lead, 1000 - 1502 - (-7): the new pair in slot 2.
				std::string first =
					head +
					(lead ? step(1007, 1013) + step(1005, 1010) + step(-1, 0)
					      : step(-1, -495));
				EXPECT_EQ(programs(r.out).at(1).substr(0, first.size()), first);
			}
}

// Cases of one pair whose programs take BYTES bytes in all (at least 2500).
std::vector<long long> fillers(size_t bytes)
{
	// The programs of (-500, 400) and (-500, -500) take 50 and 51 bytes.
	std::vector<long long> ints;
	size_t m = bytes / 50, longer = bytes % 50;
	for (size_t i = 0; i < m; i++)
		ints.insert(ints.end(), {1, -500, i < longer ? -500 : 400});
	return ints;
}

TEST(Output, FullestOutputBuffer)
{
	// The tool writes in blocks of 128 KiB and starts a program in a block
	// only where the longest program still fits. The longest takes 111
	// steps whose divisor and multiplier have 10 digits each (a multiplier
	// of 11 characters needs an output above its key, which the next step
	// then chooses again, with a multiplier of 0). Land it just short of
	// the end of the first block, with many programs after it.
	const size_t block = 128 * 1024;
	std::vector<long long> longest{111};
	for (int i = 0; i < 111; i++)
		longest.insert(longest.end(), {2147482647 - i, i});
	auto end = [](std::vector<long long> v) {
		v.push_back(0);
		return v;
	};
	const size_t longlen = model(end(longest))->size();
	ASSERT_EQ(longlen, 13 + 111 * (8 + 10 + 9 + 10 + 9) + 5);
	for (size_t shortfall : {0, 1, 2, 3, 4, 46, 100}) {
		SCOPED_TRACE("the longest program ends " + std::to_string(shortfall) +
			     " bytes past the block");
		std::vector<long long> ints = fillers(block - longlen + shortfall);
		ASSERT_EQ(model(end(ints))->size(), block - longlen + shortfall);
		ints.insert(ints.end(), longest.begin(), longest.end());
		std::vector<long long> after = fillers(3 * block);
		ints.insert(ints.end(), after.begin(), after.end());
		ints.push_back(0);
		Result r = run(join(ints));
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_TRUE(same_programs(r.out, *model(ints), ints));
	}
}

} // namespace
