// mapgen --check: the same programs, and a line for each case whose program
// maps a key of the case to anything but its output.
#include "support.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <unistd.h>

namespace
{

const std::string rounds = ", depending on how the machine rounds a negative quotient";

TEST(Check, Table)
{
	struct {
		const char *name;
		std::string input;
		int status;
		std::string err; // each line without "mapgen: <stdin>:"
	} cases[] = {
		{"right programs: silent", "2  5 7  3 1\n3\n4 1\n4 2\n9 9\n0\n", 0, ""},
		{"a duplicate key is shadowed by its first pair", "3 4 1 4 2 9 9 0", 0, ""},
		{"a negative count has no keys", "-2 0", 0, ""},
		{"an output above a later key", "3 1 5000 2 3 0 1 0", 3,
		 "1:14: case 1, pair 3: key 0 maps to 1000, not 1\n"},
		{"the carried-over slot", "3\n4 1\n4 2\n9 9\n1\n-2000 3\n-2\n0\n", 3,
		 "6:1: case 2, pair 1: key -2000 maps to -1000, not 3\n"},
		{"divisor 0", "1 -1000 4 0", 3,
		 "1:3: case 1, pair 1: key -1000 divides by 0 at step 1\n"},
		{"divisor -1 on the slot chosen last", "2 5 6 7 8 1 -2000 3 0", 3,
		 "1:13: case 2, pair 1: key -2000 maps to 1002000, not 3\n"},
		{"a product outside 32 bits", "1 -2147483648 0 0", 3,
		 "1:3: case 1, pair 1: key -2147483648 leaves the 32-bit range at step 1\n"},
		{"a negative value divided", "2 -1500 5 100 3 0", 3,
		 "1:3: case 1, pair 1: key -1500 maps to -500 or 597" + rounds + "\n"},
		{"outside 32 bits only when rounded down", "2 -998 -1499999998 -1003 0 0", 3,
		 "1:20: case 1, pair 2: key -1003 leaves the 32-bit range at step 1 when the machine "
		 "rounds a negative quotient down\n"},
		// The first step leaves the first pair's output in slot 0, which
		// the second step chooses again: key -1000 is never handled.
		{"each wrong case", "2 7 3 -1000 1\n1 5 7\n2 1 2 -1000 9\n0", 3,
		 "1:7: case 1, pair 2: key -1000 maps to 0, not 1\n"
		 "3:7: case 3, pair 2: key -1000 maps to 0, not 9\n"},
		{"a key on a later line", "1\n\n  -1000\n4 0", 3,
		 "3:3: case 1, pair 1: key -1000 divides by 0 at step 1\n"},
		{"bad input after a wrong case", "1 -1000 4\n1 x 0", 1,
		 "1:3: case 1, pair 1: key -1000 divides by 0 at step 1\n"
		 "2:3: expected an integer, found \"x\"\n"},
		{"the input ends after a wrong case", "1 -1000 4", 1,
		 "1:3: case 1, pair 1: key -1000 divides by 0 at step 1\n"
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
		EXPECT_EQ(r.err, want);
	}
}

TEST(Check, KeyAcrossInputBlocks)
{
	// The key of a wrong case ends before, at and after the first 64 KiB.
	for (size_t at = 65530; at <= 65540; at++) {
		std::string input = "1 5 7\n" + std::string(at - 6, ' ') + "1 -1000 4 0";
		Result r = run(input, {"--check"});
		EXPECT_EQ(r.status, 3);
		EXPECT_EQ(r.err, "mapgen: <stdin>:2:" + std::to_string(at - 6 + 3) +
					 ": case 2, pair 1: key -1000 divides by 0 at step 1\n");
	}
}

TEST(Check, VerdictsShareTheWritesOfThePrograms)
{
	// Every case is wrong: its verdict goes out with the programs, not
	// with a write call of its own.
	std::string input;
	for (int i = 0; i < 20000; i++)
		input += "1 -1000 4\n";
	input += "0\n";
	long writes[2];
	for (bool checked : {false, true}) {
		int in = memfile(input), out = memfile(""), err = memfile("");
		std::vector<std::string> args;
		if (checked)
			args.push_back("--check");
		EXPECT_EQ(run_fds(in, out, err, args, {}, &writes[checked]), checked ? 3 : 0);
		std::string lines = slurp(err);
		EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), checked ? 20000 : 0);
		for (int fd : {in, out, err})
			close(fd);
	}
	if (writes[0] < 0)
		GTEST_SKIP() << "this system does not count a process's write calls";
	EXPECT_LE(writes[1], 2 * writes[0] + 2)
		<< writes[0] << " write calls without --check, " << writes[1] << " with it";
}

// What --check must say of one case, from its program as the plain reading
// writes it, run by the tests' own interpreter both ways: nothing for a
// right program, else the message without its position.
std::string verdict(const std::string &program, const std::vector<std::pair<int, int>> &pairs,
		    size_t *pair)
{
	auto fault = [](const Exec &e) {
		std::string kind = e.error.rfind("division by zero", 0) == 0 ? "divides by 0"
				   : e.error.rfind("value leaves 32 bits", 0) == 0
					   ? "leaves the 32-bit range"
					   : "fails: " + e.error;
		return kind + " at step " + std::to_string(e.step);
	};
	std::map<int, int> wanted;
	for (size_t i = 0; i < pairs.size(); i++) {
		auto [key, out] = pairs[i];
		if (!wanted.emplace(key, out).second)
			continue; // shadowed
		Exec t = execute(program, key), f = execute(program, key, true);
		std::string k = "key " + std::to_string(key) + " ";
		*pair = i + 1;
		if (!t.ok)
			return k + fault(t);
		if (!f.ok)
			return k + fault(f) + " when the machine rounds a negative quotient down";
		if (t.value != f.value)
			return k + "maps to " + std::to_string(t.value) + " or " +
			       std::to_string(f.value) + rounds;
		if (t.value != out)
			return k + "maps to " + std::to_string(t.value) + ", not " +
			       std::to_string(out);
	}
	return "";
}

// The input line named by the first line where GOT and WANT, verdicts for an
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
	std::mt19937 rng(17);
	std::map<std::string, int> counts;
	for (int round = 0; round < 10; round++) {
		// One case a line: cases right by construction (keys and outputs in
		// 0..999) and cases with values that make wrong programs.
		std::string input;
		std::vector<std::vector<std::pair<int, int>>> cases;
		std::vector<std::vector<size_t>> columns;
		for (int c = 0; c < 40; c++) {
			int kind = (int)(rng() % 4);
			long long n = rng() % 10 == 0
					      ? -(long long)(rng() % 3) - 1
					      : 1 + (long long)(rng() % (rng() % 2 ? 111 : 6));
			auto value = [&]() -> long long {
				switch (kind) {
				case 0:
					return rng() % 1000;
				case 1:
					return (long long)(rng() % 4001) - 2000;
				case 2:
					return (long long)(rng() % 7) - 1003;
				default:
					return (int)rng();
				}
			};
			std::string line = std::to_string(n);
			cases.emplace_back();
			columns.emplace_back();
			for (long long i = 0; i < n; i++) {
				long long key = std::min<long long>(value(), 2147482647);
				long long shifted = key + 1000;
				long long out = std::clamp(
					value(), std::max(-2147483648LL, shifted - 2147483647),
					std::min(2147483647LL, shifted + 2147483648LL));
				columns.back().push_back(line.size() + 2);
				line.append(" ")
					.append(std::to_string(key))
					.append(" ")
					.append(std::to_string(out));
				cases.back().emplace_back((int)key, (int)out);
			}
			input += line + "\n";
		}
		input += "0\n";
		auto want_out = model(input);
		ASSERT_TRUE(want_out.has_value());
		auto progs = programs(*want_out);
		ASSERT_EQ(progs.size(), cases.size());
		std::string want_err;
		for (size_t c = 0; c < cases.size(); c++) {
			size_t pair = 0;
			std::string v = verdict(progs[c], cases[c], &pair);
			counts[v.empty()                                  ? "right"
			       : v.find("depending") != std::string::npos ? "rounding"
			       : v.find("down") != std::string::npos  ? "range when rounded down"
			       : v.find("range") != std::string::npos ? "range"
			       : v.find("by 0") != std::string::npos  ? "divides by 0"
								      : "wrong value"]++;
			if (!v.empty())
				want_err += "mapgen: <stdin>:" + std::to_string(c + 1) + ":" +
					    std::to_string(columns[c][pair - 1]) + ": case " +
					    std::to_string(c + 1) + ", pair " +
					    std::to_string(pair) + ": " + v + "\n";
		}
		Result r = run(input, {"--check"});
		EXPECT_EQ(r.status, want_err.empty() ? 0 : 3);
		EXPECT_TRUE(same_text(r.out, *want_out));
		EXPECT_TRUE(same_text(r.err, want_err))
			<< "; the input of the case:\n"
			<< case_at_difference(r.err, want_err, input);
	}
	// The mix, for whoever reads the log: all but the rarest verdict occur.
	for (auto &[what, count] : counts)
		std::cout << count << " cases: " << what << "\n";
	for (const char *what : {"right", "wrong value", "rounding", "divides by 0", "range"})
		EXPECT_GT(counts[what], 0) << what;
}

} // namespace
