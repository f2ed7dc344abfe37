// The edges of the 32-bit range: counts, keys, outputs, shifted keys and
// multipliers at and one past each limit.
#include "support.hpp"

#include <gtest/gtest.h>

namespace
{

// A case of 111 pairs with keys 110 down to 0 and outputs 0: its last step
// chooses slot 110.
std::string full_case()
{
	std::string s = "111";
	for (int i = 0; i < 111; i++) {
		s += ' ';
		s += std::to_string(110 - i);
		s += " 0";
	}
	return s + "\n";
}

TEST(Extremes, Table)
{
	std::string full = full_case(), full_out;
	{
		std::vector<long long> ints{111};
		for (int i = 0; i < 111; i++)
			ints.insert(ints.end(), {110 - i, 0});
		ints.push_back(0);
		full_out = *model(ints);
	}
	struct {
		const char *name;
		std::string input;
		int status;
		std::string out, err;
	} cases[] = {
		{"count at the bottom", "-2147483648 0", 0, head + tail, ""},
		{"count at the top", "2147483647 1 1", 1, "",
		 "mapgen: <stdin>:1:1: case 1 has 2147483647 pairs; at most 111 fit\n"},
		{"key and output at the bottom", "1 -2147483648 -2147483648 0", 0,
		 head + step(-1, 1000) + tail, ""},
		{"key at the top", "1 2147483647 0 0", 1, "",
		 "mapgen: <stdin>:1:3: case 1, pair 1: key 2147483647 leaves the 32-bit range when shifted by 1000\n"},
		{"shifted key at the top, multiplier at the top", "1 2147482647 0 0", 0,
		 head + step(2147483647, 2147483647) + tail, ""},
		{"shifted key one past the top", "1 2147482648 0 0", 1, "",
		 "mapgen: <stdin>:1:3: case 1, pair 1: key 2147482648 leaves the 32-bit range when shifted by 1000\n"},
		{"multiplier one past the top", "1 2147482647 -1 0", 1, "",
		 "mapgen: <stdin>:1:3: case 1, pair 1: shifted key 2147483647 minus output -1 leaves the 32-bit range\n"},
		{"output at the top", "1 0 2147483647 0", 0, head + step(1000, -2147482647) + tail,
		 ""},
		{"output at the bottom", "1 0 -2147483648 0", 1, "",
		 "mapgen: <stdin>:1:3: case 1, pair 1: shifted key 1000 minus output -2147483648 leaves the 32-bit range\n"},
		{"multiplier at the bottom", "1 5 6 1 -1001 2147483647 0", 0,
		 head + step(1005, 999) + tail + head + step(-1, -2147483648LL) + tail, ""},
		{"multiplier one past the bottom", "1 5 6 1 -1002 2147483647 0", 1,
		 head + step(1005, 999) + tail,
		 "mapgen: <stdin>:1:9: case 2, pair 1: shifted key -2 minus output 2147483647 leaves the 32-bit range\n"},
		{"111 pairs", full + "0", 0, full_out, ""},
		{"112 pairs", "112" + full.substr(3) + " 1 1 0", 1, "",
		 "mapgen: <stdin>:1:1: case 1 has 112 pairs; at most 111 fit\n"},
		// The second case chooses nothing and works on slot 110, above its
		// own count: that slot holds its output, so the multiplier is 0
		// (slot 0 would give -1003).
		{"stale slot above the count", full + "1 -2000 3 0", 0,
		 full_out + head + step(-1, 0) + tail, ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Result r = run(c.input);
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
	}
}

TEST(Extremes, NumbersOfEveryWidth)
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
	EXPECT_EQ(r.out, *model(ints));
	EXPECT_NE(r.out.find("\nNUM -2147483648\n"), std::string::npos);
}

} // namespace
