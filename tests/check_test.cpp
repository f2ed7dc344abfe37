// mapgen --check: the same programs, and a line for each case whose program
// maps a key of the case to anything but its output.
#include "support.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>

namespace
{

const std::string rounds = ", depending on how the machine rounds a negative quotient";

// The end of the line for key -1000 (shifted key 0) in a case of one pair,
// and in a case whose first pair's output O is chosen again at step S.
const std::string div0 = "; step 1 (divisor 0, pair 1) divides by 0: pair 1's shifted key is 0\n";
std::string again(int s, int o)
{
	return "; no step handles its shifted key 0: step " + std::to_string(s) + " (divisor " +
	       std::to_string(o) + ", pair 1 again) comes first, as pair 1's output " +
	       std::to_string(o) + " is above it\n";
}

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
		// Each line: the verdict, then the first step at which the key's
		// run goes wrong, the pair it works on, and why.
		{"an output chosen again", "2 5 2000 3 1 0", 3,
		 "1:10: case 1, pair 2: key 3 maps to 1003, not 1; no step handles its shifted key "
		 "1003: step 2 (divisor 2000, pair 1 again) comes first, as pair 1's output 2000 is "
		 "above it\n"},
		{"an output chosen again, equal to the key", "2 5 1003 3 1 0", 3,
		 "1:10: case 1, pair 2: key 3 maps to 1003, not 1; no step handles its shifted key "
		 "1003: step 2 (divisor 1003, pair 1 again) comes first, as pair 1's output 1003 is "
		 "equal to it and comes earlier\n"},
		{"an output changed by a later step", "2 3 1 5 1003 0", 3,
		 "1:7: case 1, pair 2: key 5 maps to 1, not 1003; step 2 (divisor 1003, pair 1) "
		 "changes its output: 1003 divided by 1003 is 1, not 0\n"},
		{"a key changed before its step", "2 -1500 5 -900 3 0", 3,
		 "1:3: case 1, pair 1: key -1500 maps to -15, not 5; step 1 (divisor 100, pair 2) "
		 "changes it: -500 divided by 100 is -5, not 0\n"},
		{"a shifted key below 0, the slot chosen last in an earlier case",
		 "3\n4 1\n4 2\n9 9\n1\n-2000 3\n-2\n0\n", 3,
		 "6:1: case 2, pair 1: key -2000 maps to -1000, not 3; no step handles its shifted key "
		 "-1000, which is not above -1; step 1 (divisor -1: no value above -1, so the slot "
		 "chosen last, pair 2 of case 1) works there instead\n"},
		// Alone, the second case is right: its step would work on slot 0.
		{"a key right alone, wrong after a case", "2 5 1 3 2\n1 -1001 0\n0\n", 3,
		 "2:3: case 2, pair 1: key -1001 maps to -1, not 0; no step handles its shifted key -1, "
		 "which is not above -1; step 1 (divisor -1: no value above -1, so the slot chosen "
		 "last, pair 2 of case 1) works there instead\n"},
		{"divisor -1 on the key's own slot", "2 5 6 7 8 1 -2000 3 0", 3,
		 "1:13: case 2, pair 1: key -2000 maps to 1002000, not 3; step 1 (divisor -1: no value "
		 "above -1, so the slot chosen last, pair 1) handles it, but dividing by -1 maps only "
		 "the key -1001 right\n"},
		{"divisor 0: a shifted key of 0", "1 -1000 4 0", 3,
		 "1:3: case 1, pair 1: key -1000 divides by 0 at step 1; step 1 (divisor 0, pair 1) "
		 "divides by 0: pair 1's shifted key is 0\n"},
		{"divisor 0: an output of 0 chosen again", "2 5 0 -2000 7 0", 3,
		 "1:3: case 1, pair 1: key 5 divides by 0 at step 2; step 2 (divisor 0, pair 1 again) "
		 "divides by 0: pair 1's output is 0\n"},
		{"a product outside 32 bits", "1 -2147483648 0 0", 3,
		 "1:3: case 1, pair 1: key -2147483648 leaves the 32-bit range at step 1; step 1 "
		 "(divisor -1: no value above -1, so the slot chosen last, pair 1) leaves the 32-bit "
		 "range: 2147482648 times -2147482648 is -4611681723461091904\n"},
		{"a quotient outside 32 bits", "2 -1001 -2147483648 -1002 0 0", 3,
		 "1:3: case 1, pair 1: key -1001 leaves the 32-bit range at step 2; step 2 (divisor -1: "
		 "no value above -1, so the slot chosen last, pair 1) leaves the 32-bit range: "
		 "-2147483648 divided by -1 is 2147483648\n"},
		{"a difference outside 32 bits", "2 -2000001000 0 -998 3 0", 3,
		 "1:3: case 1, pair 1: key -2000001000 leaves the 32-bit range at step 1; step 1 "
		 "(divisor 2, pair 2) leaves the 32-bit range: -2000000000 minus 1000000000 is "
		 "-3000000000\n"},
		// Where the two machines differ, the line says what each gives.
		{"the rounding decides, both wrong", "2 -1500 5 100 3 0", 3,
		 "1:3: case 1, pair 1: key -1500 maps to -500 or 597" + rounds +
			 "; truncating, it maps to -500, not 5: no step handles its shifted key -500, "
			 "which is not above -1; rounding down, it maps to 597, not 5: step 1 (divisor "
			 "1100, pair 2) changes it: -500 divided by 1100 is -1, not 0\n"},
		{"the rounding decides, truncating is right", "2 5 -3 3 0 0", 3,
		 "1:3: case 1, pair 1: key 5 maps to -3 or 1000" + rounds +
			 "; truncating, it maps to -3, which is right; rounding down, it maps to 1000, "
			 "not -3: step 2 (divisor 1003, pair 2) changes its output: -3 divided by 1003 is "
			 "-1, not 0\n"},
		{"outside 32 bits only when rounded down", "2 -998 -1499999998 -1003 0 0", 3,
		 "1:20: case 1, pair 2: key -1003 leaves the 32-bit range at step 1 when the machine "
		 "rounds a negative quotient down; truncating, it maps to 1499999997, not 0: step 1 "
		 "(divisor 2, pair 1) changes it: -3 divided by 2 is -1, not 0; rounding down, it "
		 "leaves the 32-bit range at step 1: step 1 (divisor 2, pair 1) leaves the 32-bit "
		 "range: -2 times 1500000000 is -3000000000\n"},
		// The first step leaves the first pair's output in slot 0, which
		// the second step chooses again: key -1000 is never handled.
		{"each wrong case", "2 7 3 -1000 1\n1 5 7\n2 1 2 -1000 9\n0", 3,
		 "1:7: case 1, pair 2: key -1000 maps to 0, not 1" + again(2, 3) +
			 "3:7: case 3, pair 2: key -1000 maps to 0, not 9" + again(2, 2)},
		{"a key on a later line", "1\n\n  -1000\n4 0", 3,
		 "3:3: case 1, pair 1: key -1000 divides by 0 at step 1" + div0},
		{"bad input after a wrong case", "1 -1000 4\n1 x 0", 1,
		 "1:3: case 1, pair 1: key -1000 divides by 0 at step 1" + div0 +
			 "2:3: expected an integer, found \"x\"\n"},
		{"the input ends after a wrong case", "1 -1000 4", 1,
		 "1:3: case 1, pair 1: key -1000 divides by 0 at step 1" + div0 +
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
					 ": case 2, pair 1: key -1000 divides by 0 at step 1" +
					 div0);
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
		GTEST_SKIP() << "this system does not count a process's write calls";
	// Each time the programs go out (as often as without --check), the
	// verdicts go out after them; a buffer of verdicts that fills first
	// sends both out. So: twice the write calls of a plain run, and a pair
	// for each buffer of verdicts (taken here as 128 KiB), not one a verdict.
	EXPECT_LE(writes[1], 2 * writes[0] + (long)lines.size() / 65536 + 2)
		<< writes[0] << " write calls without --check, " << writes[1] << " with it, for "
		<< lines.size() << " bytes of verdicts";
}

// The slots of the case table as the steps leave them, carried from case to
// case as the tool carries them: values, outputs, the case (from 1) each was
// read in, and the slot chosen last.
struct Slots {
	long long a[111] = {}, b[111] = {};
	size_t from[111] = {};
	int last = 0;
};

// What --check must say of case C (from 1): its program, as the plain
// reading writes it, run by the tests' own interpreter both ways, and the
// slot each step works on, found by replaying the program's divisors on
// SLOTS (the lowest slot holding the divisor, or for -1 the slot chosen
// last). Nothing for a right program, else the message without its
// position, and *PAIR.
std::string verdict(const std::string &program, const std::vector<std::pair<int, int>> &pairs,
		    size_t c, Slots &slots, size_t *pair)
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
		slots.from[i] = c;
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
	auto again = [&](size_t s) {
		return std::find(slot.begin(), slot.begin() + (long)s, slot[s]) !=
		       slot.begin() + (long)s;
	};
	auto name = [&](size_t s) {
		std::string step = "step " + std::to_string(s + 1) + " (divisor ";
		int j = slot[s];
		if (div[s] != -1)
			return step + std::to_string(div[s]) + ", pair " + std::to_string(j + 1) +
			       (again(s) ? " again)" : ")");
		return step + "-1: no value above -1, so the slot chosen last, pair " +
		       std::to_string(j + 1) +
		       (j >= n ? " of case " + std::to_string(slots.from[j]) : "") + ")";
	};
	// Why the run E of pair I's key parts from the run that maps it right.
	auto why = [&](const Exec &e, bool floor, int i) -> std::string {
		long long key = pairs[i].first + 1000, out = pairs[i].second;
		long own = std::find(slot.begin(), slot.end(), i) - slot.begin();
		for (size_t s = 0; s < e.start.size(); s++) {
			long long y = e.start[s], d = div[s], m = mul[s];
			if (!e.ok && s + 1 == e.start.size()) { // the step that failed
				if (d == 0)
					return name(s) + " divides by 0: pair " +
					       std::to_string(slot[s] + 1) + "'s " +
					       (again(s) ? "output" : "shifted key") + " is 0";
				long long q = y / d - (floor && y % d != 0 && (y < 0) != (d < 0));
				std::string range = name(s) + " leaves the 32-bit range: ";
				if (e.op == "DIV")
					return range + std::to_string(y) + " divided by " +
					       std::to_string(d) + " is " + std::to_string(q);
				if (e.op == "MUL")
					return range + std::to_string(q) + " times " +
					       std::to_string(m) + " is " + std::to_string(q * m);
				return range + std::to_string(y) + " minus " +
				       std::to_string(q * m) + " is " + std::to_string(y - q * m);
			}
			long long after = s + 1 < e.start.size() ? e.start[s + 1] : e.value;
			if (after == ((long)s == own ? out : y))
				continue;
			if ((long)s == own)
				return name(s) +
				       " handles it, but dividing by -1 maps only the key -1001 right";
			long long q = y / d - (floor && y % d != 0 && (y < 0) != (d < 0));
			return name(s) + " changes " +
			       ((long)s > own && own < n ? "its output" : "it") + ": " +
			       std::to_string(y) + " divided by " + std::to_string(d) + " is " +
			       std::to_string(q) + ", not 0";
		}
		if (key >= 0) {
			size_t s = 0;
			while (div[s] == -1 || !again(s))
				s++;
			return "no step handles its shifted key " + std::to_string(key) + ": " +
			       name(s) + " comes first, as pair " + std::to_string(slot[s] + 1) +
			       "'s output " + std::to_string(div[s]) + " is " +
			       (div[s] > key ? "above it" : "equal to it and comes earlier");
		}
		std::string text = "no step handles its shifted key " + std::to_string(key) +
				   ", which is not above -1";
		size_t s = std::find(div.begin(), div.end(), -1) - div.begin();
		return s < div.size() ? text + "; " + name(s) + " works there instead" : text;
	};
	auto fault = [](const Exec &e) {
		return std::string(e.error.rfind("division by zero", 0) == 0
					   ? "divides by 0"
					   : "leaves the 32-bit range") +
		       " at step " + std::to_string(e.step);
	};
	std::map<int, int> wanted;
	for (int i = 0; i < n; i++) {
		auto [key, out] = pairs[i];
		if (!wanted.emplace(key, out).second)
			continue; // shadowed
		Exec t = execute(program, key), f = execute(program, key, true);
		if (t.ok && f.ok && t.value == out && f.value == out)
			continue;
		*pair = i + 1;
		std::string v = "key " + std::to_string(key) + " ";
		if (!t.ok)
			v += fault(t);
		else if (!f.ok)
			v += fault(f) + " when the machine rounds a negative quotient down";
		else if (t.value != f.value)
			v += "maps to " + std::to_string(t.value) + " or " +
			     std::to_string(f.value) + rounds;
		else
			v += "maps to " + std::to_string(t.value) + ", not " + std::to_string(out);
		std::string wt = why(t, false, i), wf = why(f, true, i);
		if (t.ok == f.ok && t.value == f.value && t.step == f.step && wt == wf)
			return v + "; " + wt;
		auto part = [&](const Exec &e, const std::string &w) {
			if (!e.ok)
				return "it " + fault(e) + ": " + w;
			if (e.value == out)
				return "it maps to " + std::to_string(out) + ", which is right";
			return "it maps to " + std::to_string(e.value) + ", not " +
			       std::to_string(out) + ": " + w;
		};
		return v + "; truncating, " + part(t, wt) + "; rounding down, " + part(f, wf);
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
	// Each kind of verdict and cause, by words of its line; each must occur.
	const std::pair<std::string, std::string> kinds[] = {
		{"right", ""},
		{"a step changes the key first", " changes it: "},
		{"a later step changes the output", " changes its output: "},
		{"an output is chosen again", " comes first, as pair "},
		{"a shifted key below 0", "which is not above -1"},
		{"divisor -1 on the key's own slot", "maps only the key -1001 right"},
		{"divisor -1 on a slot of an earlier case", "slot chosen last, pair"},
		{"division by 0", " divides by 0: "},
		{"a quotient outside 32 bits", "range: -2147483648 divided by -1 "},
		{"a product outside 32 bits", " times "},
		{"a difference outside 32 bits", " minus "},
		{"the machines differ", "; truncating, "},
		{"one machine is right", ", which is right"},
	};
	std::mt19937 rng(17);
	std::map<std::string, int> counts;
	for (int round = 0; round < 20; round++) {
		// One case a line: cases right by construction (keys and outputs in
		// 0..999) and cases with values that make wrong programs.
		std::string input;
		std::vector<std::vector<std::pair<int, int>>> cases;
		std::vector<std::vector<size_t>> columns;
		// Adds a case of the count N (when negative) or of PAIRS.
		auto add = [&](const std::vector<std::pair<int, int>> &pairs, long long n) {
			std::string line = std::to_string(n < 0 ? n : (long long)pairs.size());
			cases.emplace_back();
			columns.emplace_back();
			for (size_t i = 0; n >= 0 && i < pairs.size(); i++) {
				auto [key, out] = pairs[i];
				columns.back().push_back(line.size() + 2);
				line.append(" ")
					.append(std::to_string(key))
					.append(" ")
					.append(std::to_string(out));
				cases.back().emplace_back(key, out);
			}
			input += line + "\n";
		};
		for (int c = 0; c < 40; c++) {
			int kind = (int)(rng() % 5);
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
			if (rng() % 40 == 0) {
				// After a case that chooses slot 0, a step on slot 0
				// turns -1 into -2147483648, which the next step, finding
				// nothing above -1 either, divides by -1.
				add({{0, 0}}, 1);
				pairs = {{-1001, -2147483648}, {-1002, (int)rng()}};
			}
			add(pairs, n);
		}
		input += "0\n";
		auto want_out = model(input);
		ASSERT_TRUE(want_out.has_value());
		auto progs = programs(*want_out);
		ASSERT_EQ(progs.size(), cases.size());
		std::string want_err;
		Slots slots;
		for (size_t c = 0; c < cases.size(); c++) {
			size_t pair = 0;
			std::string v = verdict(progs[c], cases[c], c + 1, slots, &pair);
			for (auto &[kind, words] : kinds)
				if (v.empty() ? kind == "right"
					      : v.find(words) != std::string::npos)
					counts[kind]++;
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
	// The mix, for whoever reads the log.
	for (auto &[kind, words] : kinds) {
		std::cout << counts[kind] << " cases: " << kind << "\n";
		EXPECT_GT(counts[kind], 0) << kind;
	}
}

} // namespace
