// mapgen --check: the same programs, and a line for each case whose program
// maps a key of the case to anything but its output. The tests compare the
// facts of each line, not its words: facts() turns the words into symbols,
// and the random test derives them from the tests' own machine.
#include "plain.hpp"
#include "support.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

// The facts of the lines in TEXT, each after its "case C, pair P: ": what the
// key maps to (-> V not W), or where it faults (div0 @S, range @S), on both
// machines or on each (truncating | rounding down); where its run parts from
// the right one, the same on both or on each (t: ..., f: ...): the step
// (@S), its divisor (/D) and its pair, then what the step computes; and
// "(fit)" where the line ends with the word on --fit.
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
		{std::regex("; run with --fit for a right program$"), " (fit)"},
	};
	std::string all;
	for (size_t at = 0, nl; at < text.size(); at = nl + (nl < text.size())) {
		nl = std::min(text.find('\n', at), text.size());
		std::string line = text.substr(at, nl - at);
		for (auto &[re, as] : words)
			line = std::regex_replace(line, re, as);
		all += line + text.substr(nl, 1);
	}
	return all;
}

// The end of the facts for key -1000 (shifted key 0) in a case of one pair.
const std::string div0 = ": -1000 div0 @1; @1 /0 pair 1: 0 / 0 (fit)\n";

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
		// Right, though the case breaks the rule.
		{"one pair 111 times: every step takes slot 1 again", alike + " 0", 0, ""},
		{"each output its shifted key: the largest taken again", "3 7 1007 5 1005 9 1009 0",
		 0, ""},
		{"each output its negative shifted key: divisor -1, multiplier 0",
		 "3 -1005 -5 -1007 -7 -2000 -1000 0", 0, ""},
		{"an output above a shifted key of 1", "1 -999 5 0", 0, ""},
		{"an output chosen again", "2 5 2000 3 1 0", 3,
		 "1:10: case 1, pair 2: 3 -> 1003 not 1; unhandled 2 (fit)\n"},
		{"an output chosen again, equal to the key", "2 5 1003 3 1 0", 3,
		 "1:10: case 1, pair 2: 3 -> 1003 not 1; unhandled 2 (fit)\n"},
		{"an output changed by a later step", "2 3 1 5 1003 0", 3,
		 "1:7: case 1, pair 2: 5 -> 1 not 1003; @2 /1003 pair 1: 1003 -> 1 not 1003 (fit)\n"},
		{"a key changed before its step", "2 -1500 5 -900 3 0", 3,
		 "1:3: case 1, pair 1: -1500 -> -15 not 5; @1 /100 pair 2: -500 -> -15 not -500 "
		 "(fit)\n"},
		{"a shifted key below 0, after a case", "3\n4 1\n4 2\n9 9\n1\n-2000 3\n-2\n0\n", 3,
		 "6:1: case 2, pair 1: -2000 -> -1000 not 3; unhandled 1 (fit)\n"},
		// Alone, the second case is right: its step would divide by -1 on
		// its own slot, not on slot 1 of the case before.
		{"a key right alone, wrong after a case", "2 5 1 3 2\n1 -1001 0\n0\n", 3,
		 "2:3: case 2, pair 1: -1001 -> -1 not 0; unhandled 1 (fit)\n"},
		{"divisor -1 on the key's own slot", "2 5 6 7 8 1 -2000 3 0", 3,
		 "1:13: case 2, pair 1: -2000 -> 1002000 not 3; @1 /-1 pair 1: -1000 -> 1002000 not "
		 "3 (fit)\n"},
		// There, the key -1001 maps right, as does a key whose shifted key
		// is its output (the multiplier is 0).
		{"divisor -1 on the key's own slot, multiplier 0", "1 -1005 -5 0", 0, ""},
		{"divisor 0: a shifted key of 0", "1 -1000 4 0", 3, "1:3: case 1, pair 1" + div0},
		{"divisor 0: an output of 0 chosen again", "2 5 0 -2000 7 0", 3,
		 "1:3: case 1, pair 1: 5 div0 @2; @2 /0 pair 1 again: 0 / 0 (fit)\n"},
		{"a product outside 32 bits", "1 -2147483648 0 0", 3,
		 "1:3: case 1, pair 1: -2147483648 range @1; @1 /-1 pair 1: 2147482648 * -2147482648 = "
		 "-4611681723461091904 (fit)\n"},
		{"a quotient outside 32 bits: divisor -1 on a pair again",
		 "2 -1001 -2147483648 -1002 0 0", 3,
		 "1:3: case 1, pair 1: -1001 range @2; @2 /-1 pair 1 again: -2147483648 / -1 = "
		 "2147483648 (fit)\n"},
		{"a difference outside 32 bits", "2 -2000001000 0 -998 3 0", 3,
		 "1:3: case 1, pair 1: -2000001000 range @1; @1 /2 pair 2: -2000000000 - 1000000000 = "
		 "-3000000000 (fit)\n"},
		// Where the two machines differ, the line says what each gives.
		{"the rounding decides, both wrong", "2 -1500 5 100 3 0", 3,
		 "1:3: case 1, pair 1: -1500 -> -500 not 5 | -> 597 not 5; f: @1 /1100 pair 2: -500 -> "
		 "597 not -500 (fit)\n"},
		{"the rounding decides, truncating is right", "2 5 -3 3 0 0", 3,
		 "1:3: case 1, pair 1: 5 -> -3 right | -> 1000 not -3; f: @2 /1003 pair 2: -3 -> 1000 "
		 "not -3 (fit)\n"},
		{"outside 32 bits only when rounding down", "2 -998 -1499999998 -1003 0 0", 3,
		 "1:20: case 1, pair 2: -1003 -> 1499999997 not 0 | range @1; t: @1 /2 pair 1: -3 -> "
		 "1499999997 not -3 (fit)\n"},
		{"outside 32 bits only when truncating",
		 "3 2147482647 1000 -2147482648 999 1001 -1002 0", 3,
		 "1:19: case 1, pair 2: -2147482648 range @2 | -> 999 right; t: @2 /2001 pair 3: "
		 "-1073204 * 3003 = -3222831612 (fit)\n"},
		{"a fault at different steps", "2 -2147483648 3 999 0 0", 3,
		 "1:3: case 1, pair 1: -2147483648 div0 @2 | range @1; t: @1 /1999 pair 2: -2147482648 "
		 "-> -926 not -2147482648 (fit)\n"},
		// Out of range at the same step on both, in the difference when
		// truncating and in the product when rounding down: one verdict.
		{"outside 32 bits, each in its own way",
		 "2 -675161829 -1219620006 418217880 1905142045 0", 3,
		 "1:3: case 1, pair 1: -675161829 range @1; t: @1 /418218880 pair 2: -675160829 - "
		 "1486923165 = -2162083994 (fit)\n"},
		// The first step leaves the first pair's output in slot 0, which
		// the second step chooses again: key -1000 is never handled.
		{"each wrong case", "2 7 3 -1000 1\n1 5 7\n2 1 2 -1000 9\n0", 3,
		 "1:7: case 1, pair 2: -1000 -> 0 not 1; unhandled 2 (fit)\n"
		 "3:7: case 3, pair 2: -1000 -> 0 not 9; unhandled 2 (fit)\n"},
		{"a key below -999 and an output too high", "2 5 3 -1500 2000 0", 3,
		 "1:7: case 1, pair 2: -1500 -> -500 not 2000 | -> 502 not 2000; f: @1 /1005 pair 1: "
		 "-500 -> 502 not -500 (fit)\n"},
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

TEST(Check, LineThatCannotBeWrittenFails)
{
	// The line is all that --check has to say of a wrong case: where it
	// cannot be written, the run fails as a failed write of the programs
	// does. With nothing to say, a full standard error is no failure.
	for (const char *input : {"1 -1000 4 0", "1 5 7 0"}) {
		SCOPED_TRACE(input);
		int in = memfile(input), out = memfile("");
		int full = open("/dev/full", O_WRONLY);
		ASSERT_GE(full, 0);
		EXPECT_EQ(run_fds(in, out, full, {"--check"}), input[2] == '-' ? 1 : 0);
		EXPECT_EQ(slurp(out), model(input).value_or("(refused)"));
		for (int fd : {in, out, full})
			close(fd);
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
	// pair for each buffer of lines (128 KiB), not one a line.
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
// without the word on --fit, and the pair in *PAIR.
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
	// programs.
	const std::string right = "right";
	const std::pair<std::string, std::regex> kinds[] = {
		{"a step changes the key or the output", std::regex("pair \\d+: -?\\d+ -> ")},
		{"a key never handled", std::regex("unhandled")},
		{"an output taken again", std::regex(" again: ")},
		{"divisor -1 on the key's own slot", std::regex("/-1 pair \\d+: ")},
		{"division by 0", std::regex(" / 0")},
		{"a quotient outside 32 bits", std::regex("-2147483648 / -1 = ")},
		{"a product outside 32 bits", std::regex(" \\* ")},
		{"a difference outside 32 bits", std::regex(" - -?\\d+ = ")},
		{"the machines differ", std::regex(" \\| ")},
		{"one machine is right", std::regex(" right")},
	};
	std::mt19937 rng(17);
	std::map<std::string, int> counts;
	// 20 rounds take well under a second; MAPGEN_CHECK_ROUNDS asks for more.
	const char *rounds = getenv("MAPGEN_CHECK_ROUNDS");
	for (int round = 0, last = rounds ? atoi(rounds) : 20; round < last; round++) {
		Stream st = random_stream(rng, 40, false);
		auto want_out = model(st.input);
		ASSERT_TRUE(want_out.has_value());
		auto progs = programs(*want_out);
		ASSERT_EQ(progs.size(), st.cases.size());
		Result r = run(st.input, {"--check"});
		EXPECT_TRUE(same_text(r.out, *want_out));
		std::istringstream said(r.err);
		std::string want_err, got_err, line;
		Slots slots;
		for (size_t c = 0; c < st.cases.size(); c++) {
			size_t pair = 0;
			std::string v = expected_facts(progs[c], st.cases[c], slots, &pair);
			if (v.empty()) {
				counts[right]++;
				continue;
			}
			want_err += "mapgen: <stdin>:" + std::to_string(c + 1) + ":" +
				    std::to_string(st.columns[c][pair - 1]) + ": case " +
				    std::to_string(c + 1) + ", pair " + std::to_string(pair) +
				    ": " + v + " (fit)\n";
			std::getline(said, line);
			std::string got = facts(line);
			got_err += got + "\n";
			for (auto &[kind, re] : kinds)
				counts[kind] += std::regex_search(got, re);
		}
		EXPECT_TRUE(same_text(got_err, want_err))
			<< "; the input of the case:\n"
			<< case_at_difference(got_err, want_err, st.input);
		EXPECT_EQ(r.status, want_err.empty() ? 0 : 3);
	}
	// The mix, for whoever reads the log.
	std::vector<std::string> names{right};
	for (auto &[kind, re] : kinds)
		names.push_back(kind);
	for (auto &kind : names) {
		std::cout << counts[kind] << " cases: " << kind << "\n";
		EXPECT_GT(counts[kind], 0) << kind;
	}
}

} // namespace
