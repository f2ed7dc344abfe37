// --short: each construction's text on a small case, and every program of
// --short right on both machines of the tests and never longer than the one
// --fit writes for the same case, over families of cases that call for
// each construction.
#include "machine.hpp"
#include "support.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace
{

std::string num(long long v, const char *op)
{
	return "NUM " + std::to_string(v) + "\n" + op + "\n";
}

std::string collapse(long long l, long long e)
{
	return "DUP\n" + num(l, "DIV") + num(e, "MUL") + num(1, "ADD") + "DIV\n";
}

// The input of one case of PAIRS, then the count 0.
std::string input_of(const Pairs &pairs)
{
	return case_line(pairs) + "\n0\n";
}

// The lines of a program, "END" included.
long long lines_in(const std::string &program)
{
	return std::count(program.begin(), program.end(), '\n') - 1;
}

// PAIRS of the keys FROM to TO - 1, each mapped by F.
template <class F> Pairs keys(int from, int to, F f)
{
	Pairs p;
	for (int k = from; k < to; k++)
		p.emplace_back(k, f(k));
	return p;
}

// A run of labels from L to H, all of OUT.
struct label_run {
	long long l, h;
	int out;
};

// Twelve runs of the outputs 0, 1 and 3 in turn, on the labels key + W from
// W up: eleven 500000 wide, 150000000 apart, and the last, to 3, the
// widest, 1000000 up to INT_MAX. Four windows by distance are too many
// below W; three by rank fill it where W is 3000000.
std::vector<label_run> twelve_runs(long long w)
{
	std::vector<label_run> runs;
	const int outs[] = {0, 1, 3};
	for (int i = 0; i < 11; i++)
		runs.push_back({w + i * 150000000LL, w + i * 150000000LL + 499999, outs[i % 3]});
	runs.push_back({INT_MAX - 999999LL, INT_MAX, 3});
	return runs;
}

// The pairs of RUNS on the labels key + W: the least, middle and largest
// label of each.
Pairs pairs_on(const std::vector<label_run> &runs, long long w)
{
	Pairs p;
	for (const label_run &r : runs)
		for (long long label : {r.l, (r.l + r.h) / 2, r.h})
			p.emplace_back((int)(label - w), r.out);
	return p;
}

TEST(Short, Table)
{
	const long long top = INT_MAX;
	const std::string end = "END\n\n";
	// Hash values, five to 0 and five to 1.
	const Pairs hashed = {{-1499591369, 0}, {154112043, 1},  {355571805, 0},  {-1986441000, 1},
			      {-351447909, 0},  {-324187610, 0}, {1921781853, 0}, {-443753964, 0},
			      {1539610315, 1},  {-347295166, 0}};
	// Five keys from each end, to 1 and to 0.
	Pairs ends;
	for (int i = 0; i < 5; i++)
		ends.emplace_back(INT_MIN + 1 + i, 1), ends.emplace_back(INT_MAX - i, 0);
	// Twelve runs with three windows of 1000000 by rank below W = 3000000:
	// a step for each run from the highest down, codes 0, 1 and 2 for 0, 1
	// and 3, DIV 1000000, and --fit's program for the codes, the plain
	// program's shape. One below, a collapse for each run, to its output.
	std::string by_rank = num(3000000, "ADD"), collapses = num(2999999, "ADD");
	const std::vector<label_run> fill = twelve_runs(3000000), past = twelve_runs(2999999);
	for (auto r = fill.rbegin(); r != fill.rend(); ++r)
		by_rank += step(r->l, r->l - (r->out == 3 ? 2 : r->out) * 1000000LL);
	by_rank += num(1000000, "DIV") + num(1000, "ADD") + step(1002, 999) + step(1001, 1000) +
		   step(1000, 1000) + end;
	for (auto r = past.rbegin(); r != past.rend(); ++r)
		collapses += collapse(r->l, r->out == 0 ? r->h : r->l / r->out - 1);
	collapses += end;
	struct {
		const char *name;
		Pairs pairs;
		std::string out;
	} cases[] = {
		{"every output its key: END alone", {{5, 5}, {-7, -7}, {100, 100}}, end},
		{"one output, where the plain program is right and longer",
		 {{5, 9}, {-7, 9}, {100, 9}},
		 num(0, "MUL") + num(9, "ADD") + end},
		{"key + 2", {{5, 7}}, num(2, "ADD") + end},
		{"key + 2^31 + 5: the keys below 0, 2^31 first",
		 {{INT_MIN, 5}, {-10, 2147483643}},
		 num(INT_MIN, "SUB") + num(5, "ADD") + end},
		{"key + 2^31", {{INT_MIN, 0}, {-10, 2147483638}}, num(INT_MIN, "SUB") + end},
		{"2 * key + 1", {{1, 3}, {2, 5}, {7, 15}}, num(2, "MUL") + num(1, "ADD") + end},
		// Labels key + S, S = INT_MAX - 19; blocks from the highest
		// segment down park each label at its output less 100, the
		// least; ADD 100.
		{"affine runs: a block each",
		 keys(0, 20, [](int k) { return k < 10 ? k + 100 : k + 500; }),
		 num(top - 19, "ADD") + step(top - 9, top - 19 - 400) + step(top - 19, top - 19) +
			 num(100, "ADD") + end},
		// The middle run, of one output, collapses to 0 (D = its largest
		// label + 1); the others are affine.
		{"an affine run, a run of one output and an affine run",
		 keys(0, 30, [](int k) { return k < 10   ? k + 5
						: k < 20 ? 3
							 : k - 7; }),
		 num(top - 29, "ADD") + step(top - 9, top - 29 + 10) +
			 collapse(top - 19, top - 10) + step(top - 29, top - 29 - 2) +
			 num(3, "ADD") + end},
		// Character classes of 0..110: each class a window of 48 (the
		// widest), its code the class itself: no tail.
		{"ranges to classes 0 to 5: windows whose codes are the outputs",
		 keys(0, 111,
		      [](int k) {
			      return k < 48   ? 0
				     : k < 58 ? 1
				     : k < 65 ? 2
				     : k < 91 ? 3
				     : k < 97 ? 4
					      : 5;
		      }),
		 num(top - 110, "ADD") + step(top - 13, top - 13 - 5 * 48) +
			 step(top - 19, top - 19 - 4 * 48) + step(top - 45, top - 45 - 3 * 48) +
			 step(top - 52, top - 52 - 2 * 48) + step(top - 62, top - 62 - 48) +
			 step(top - 110, top - 110) + num(48, "DIV") + end},
		// Outputs 0, 1 and INT_MAX: windows 0, 1 and INT_MAX apart would
		// not fit below the labels, so codes by rank (0 to 0, 2 to
		// INT_MAX, 1 to 1), and --fit's program for code -> output, a
		// general one whose ABOVE unit adds what INT_MAX lacks.
		{"ranges to 0, INT_MAX, 1: windows, codes by rank",
		 keys(0, 30, [](int k) { return k < 10   ? 0
						: k < 20 ? INT_MAX
							 : 1; }),
		 num(top - 29, "ADD") + step(top - 9, top - 9 - 10) +
			 step(top - 19, top - 19 - 20) + step(top - 29, top - 29) + num(10, "DIV") +
			 num(top - 2, "ADD") + step(top, top - 2) + step(top - 1, top - 2) +
			 step(top - 2, top - 2) + "DUP\n" + num(2, "DIV") + num(1073741824, "ADD") +
			 num(1073741825, "DIV") + num(top - 2, "MUL") + "ADD\n" + end},
		// Keys over the whole range: the residue stage, with the
		// modulus (of the first 32 that part the keys) whose labels
		// fall into the fewest runs of one output: two.
		{"hash values to two categories: windows on residues", hashed,
		 step(65553, 65551) + num(131072, "ADD") + step(65551, 65551) +
			 num(2147418097, "ADD") + step(2147436925, 2147436925) +
			 step(2147419709, 2147378983) + num(40726, "DIV") + end},
		// Five keys from each end: their residues 32764 to 32773 modulo
		// 65537, in two runs; later moduli give two as well, and the
		// first is taken.
		{"two runs under 65537 and later moduli: the first", ends,
		 step(65539, 65537) + num(131072, "ADD") + step(65537, 65537) +
			 num(2147418111, "ADD") + step(2147450878, 2147450873) +
			 step(2147450873, 2147450873) + num(5, "DIV") + end},

		// The global forms at the ends of 32 bits.
		{"key - 2^31: one ADD",
		 {{0, INT_MIN}, {5, INT_MIN + 5}},
		 num(INT_MIN, "ADD") + end},
		{"key - 2^31 - 1: the keys from 1 up, -2^31 first",
		 {{1, INT_MIN}, {5, INT_MIN + 4}},
		 num(INT_MIN, "ADD") + num(-1, "ADD") + end},
		{"2 * key: -2^31 at the least key",
		 {{-1073741824, INT_MIN}, {0, 0}},
		 num(2, "MUL") + end},
		{"INT_MAX * key: INT_MAX at the largest key",
		 {{0, 0}, {1, INT_MAX}},
		 num(top, "MUL") + end},
		// 2 * key + 2, where 2 * key leaves 32 bits at one end: --fit's
		// program (S = 1073741828, outputs raised by 2^31; S = 1073741823,
		// outputs lowered by 1).
		{"2 * key + 2, 2 * key below 32 bits at the least key",
		 {{-1073741825, INT_MIN}, {-1073741824, INT_MIN + 2}},
		 num(1073741828, "ADD") + step(4, 2) + step(3, 3) + num(INT_MIN, "ADD") + end},
		{"2 * key - 2, 2 * key above 32 bits at the largest key",
		 {{1073741823, top - 3}, {1073741824, top - 1}},
		 num(1073741823, "ADD") + step(top, 2) + step(top - 1, 3) + num(-1, "SUB") + end},
		// a = 2^31, b = INT_MAX; a * key is within 32 bits at both keys,
		// a is not. --fit's program on the shift stage: -1 parked at 0,
		// INT_MAX at 3, and a test adds what INT_MAX lacks.
		{"-1 and 0 to -1 and INT_MAX: a * key + b with a = 2^31",
		 {{-1, -1}, {0, INT_MAX}},
		 num(top, "ADD") + step(top, top - 3) + step(top - 1, top - 1) + num(-1, "ADD") +
			 "DUP\n" + num(2, "DIV") + num(1073741824, "ADD") + num(1073741825, "DIV") +
			 num(top - 2, "MUL") + "ADD\n" + end},
		// -key + INT_MAX + 1000: b leaves 32 bits. Labels key + S from
		// INT_MAX - 1: the lowest, to INT_MAX, stays, and is taken 1 off.
		{"-key + b, b above INT_MAX: the lowest label stays",
		 {{1000, INT_MAX}, {1001, INT_MAX - 1}},
		 num(top - 1001, "ADD") + step(top, 2) + num(1, "ADD") + end},

		// The shift stage, its labels from W, the least, up. Keys that
		// spread INT_MAX - 1, the most it takes: labels from 1.
		{"labels from 1: the lowest stays",
		 {{0, 5}, {100, 4}, {top - 1, 4}},
		 num(1, "ADD") + step(top, top) + step(101, 101) + num(4, "ADD") + end},
		// Labels 1000, 2000 and INT_MAX: 2000, twice 1000, starts a
		// window of its own.
		{"a run of one output from l to 2l: two windows",
		 {{0, 0}, {1000, 0}, {top - 1000, 5000}},
		 num(1000, "ADD") + step(top, top - 1) + step(2000, 2000) + step(1000, 1000) +
			 num(5000, "MUL") + end},
		// Labels 1000, 1999 and INT_MAX: one collapse to 0 from 1000 to
		// 1999, D = 2000.
		{"a run of one output from l to 2l - 1: one collapse",
		 {{0, 0}, {999, 0}, {top - 1000, 1}},
		 num(1000, "ADD") + step(top, top - 1) + collapse(1000, 1999) + end},
		// Labels 1000 and INT_MAX: a block would park INT_MAX at 1000,
		// where the block of 1000 would move it again.
		{"outputs W apart: windows, not blocks",
		 {{0, 0}, {top - 1000, 1000}},
		 num(1000, "ADD") + step(top, top - 1) + step(1000, 1000) + num(1000, "MUL") + end},
		{"outputs W - 1 apart: blocks",
		 {{0, 0}, {top - 1000, 999}},
		 num(1000, "ADD") + step(top, top - 999) + step(1000, 1000) + end},
		// Labels 1000 and INT_MAX; the lowest would stay, 5 - 1000 its
		// offset, but -996 lies below it: windows.
		{"an output below the offset of the lowest label: windows",
		 {{0, 5}, {top - 1000, -996}},
		 num(1000, "ADD") + step(top, top) + step(1000, 999) + num(1001, "MUL") +
			 num(-996, "ADD") + end},
		// The offset of the lowest label is -2^31 + 5 - 1000: a block for
		// each label, as --fit writes.
		{"the offset of the lowest label below -2^31: blocks",
		 {{0, INT_MIN + 5}, {top - 1000, INT_MIN}},
		 num(1000, "ADD") + step(top, top) + step(1000, 995) + num(INT_MIN, "ADD") + end},
		// Collapses to c = 2: D = 1000 / 2, and the labels from 1000 up to
		// (c + 1) * D - 1 = 1499.
		{"a collapse to 2 up to (c + 1) * D - 1",
		 {{0, 2}, {499, 2}, {top - 1000, 0}},
		 num(1000, "ADD") + step(top, top) + collapse(1000, 499) + end},
		{"a run to 2 up to (c + 1) * D: blocks, as --fit writes",
		 {{0, 2}, {500, 2}, {top - 1000, 0}},
		 num(1000, "ADD") + step(top, top) + step(1500, 1498) + step(1000, 998) + end},
		// Labels INT_MAX - 2 to INT_MAX: a collapse to 0 needs D = h + 1
		// within 32 bits.
		{"a collapse to 0 up to INT_MAX - 1",
		 {{0, 0}, {1, 0}, {2, 5}},
		 num(top - 2, "ADD") + step(top, top - 5) + collapse(top - 2, top - 1) + end},
		{"a run to 0 up to INT_MAX: no collapse; the lowest label stays",
		 {{0, 5}, {1, 0}, {2, 0}},
		 num(top - 2, "ADD") + step(top, 7) + step(top - 1, 6) + num(-2147483640, "ADD") +
			 end},
		// Labels 100, 150, 250 to 0, INT_MAX to 1: a collapse of 100 and
		// 150 and blocks for the rest, or a block for 100 and a collapse
		// of 150 and 250, as long: the block, found first.
		{"a collapse as long as a block: the block",
		 {{0, 0}, {50, 0}, {150, 0}, {top - 100, 1}},
		 num(100, "ADD") + step(top, top - 1) + collapse(150, 250) + step(100, 100) + end},

		// Windows that fill the room below the labels, and one past it.
		{"windows, codes by distance: outputs INT_MAX apart",
		 {{0, 0}, {top - 1000, INT_MAX}},
		 num(1000, "ADD") + step(top, top - 1) + step(1000, 1000) + num(top, "MUL") + end},
		// Labels 1000 to 1499 and INT_MAX: two windows of 500.
		{"windows by distance that fill the room",
		 {{0, 0}, {499, 0}, {top - 1000, 5000}},
		 num(1000, "ADD") + step(top, top - 500) + step(1000, 1000) + num(500, "DIV") +
			 num(5000, "MUL") + end},
		// Labels 3, 4 / 10, 11 / INT_MAX - 1, INT_MAX to 0 / 1 / 1: two
		// windows of 2 would need 4; a collapse each.
		{"windows by distance one past the room: collapses",
		 {{0, 0}, {1, 0}, {7, 1}, {8, 1}, {top - 4, 1}, {top - 3, 1}},
		 num(3, "ADD") + collapse(top - 1, top - 2) + collapse(10, 9) + collapse(3, 4) +
			 end},
		{"windows by rank that fill the room", pairs_on(fill, 3000000), by_rank},
		{"windows by rank one past the room: collapses", pairs_on(past, 2999999),
		 collapses},
	};
	for (auto &c : cases) {
		std::string in = input_of(c.pairs);
		SCOPED_TRACE(c.name + std::string(": ") + in.substr(0, 200));
		Result r = run(in, {"--short"});
		EXPECT_TRUE(same_text(r.out, c.out));
		EXPECT_EQ(mapping_fault(r.out, c.pairs), "");
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.err, "");
	}
}

// A case of N pairs of the family KIND.
Pairs family(std::mt19937 &rng, const std::string &kind, int n)
{
	auto any = [&] { return (int)rng(); };
	auto below = [&](long long m) { return (int)(rng() % (unsigned long long)m); };
	Pairs p;
	if (kind == "ranges to classes" || kind == "ranges to wide outputs") {
		// Up to 20 ranges of keys, each with an output.
		int ranges = 1 + below(20);
		std::vector<int> cut, out;
		for (int i = 0; i < ranges; i++)
			cut.push_back(below(100000)),
				out.push_back(kind == "ranges to classes" ? below(8) : any());
		std::sort(cut.begin(), cut.end());
		for (int i = 0; i < n; i++) {
			int k = below(100000);
			p.emplace_back(k, out[std::upper_bound(cut.begin(), cut.end(), k) -
					      cut.begin() - (k >= cut[0])]);
		}
	} else if (kind == "ranges spread almost to INT_MAX") {
		// Keys from 0 to 10^6 in up to 5 ranges, half of them below 5000,
		// each range of one output or of the key plus an offset, and a key
		// at INT_MAX - 1001: labels from 1001 up, where a segment's
		// largest must stay below twice its least.
		int ranges = 1 + below(5);
		std::vector<int> cut, out, affine;
		for (int i = 0; i < ranges; i++)
			cut.push_back(below(1000000)), out.push_back(1 + below(4)),
				affine.push_back(below(2));
		std::sort(cut.begin(), cut.end());
		for (int i = 0; i < n; i++) {
			int k = i == 0   ? 0
				: i == 1 ? INT_MAX - 1001
					 : below(i % 2 ? 5000 : 1000000);
			long at = std::upper_bound(cut.begin(), cut.end(), k) - cut.begin();
			at = at > 0 ? at - 1 : 0;
			p.emplace_back(k, affine[at] && k < INT_MAX - 1001 ? k + out[at] : out[at]);
		}
	} else if (kind == "affine pieces") {
		int pieces = 1 + below(6);
		std::vector<int> cut, off;
		for (int i = 0; i < pieces; i++)
			cut.push_back(below(2000000) - 1000000),
				off.push_back(below(2000000) - 1000000);
		std::sort(cut.begin(), cut.end());
		for (int i = 0; i < n; i++) {
			int k = below(2000000) - 1000000;
			long at = std::upper_bound(cut.begin(), cut.end(), k) - cut.begin();
			p.emplace_back(k, k + off[at > 0 ? at - 1 : 0]);
		}
	} else if (kind == "identity, shifts and lines") {
		const long long a = std::vector<long long>{1, 1, -1, 3, -1000}[below(5)];
		const long long c = std::vector<long long>{0, 7, INT_MAX, INT_MIN, -5}[below(5)];
		for (int i = 0; i < n; i++) {
			long long k = below(200001) - 100000, y = a * k + (a == 1 ? c : c % 1000);
			if (y >= INT_MIN && y <= INT_MAX)
				p.emplace_back((int)k, (int)y);
		}
		if (p.empty())
			p.emplace_back(0, 0);
	} else if (kind == "constants") {
		int y = below(3) ? below(1000) : any();
		for (int i = 0; i < n; i++)
			p.emplace_back(any(), y);
	} else if (kind == "hash values to categories") {
		int m = 2 + below(7);
		for (int i = 0; i < n; i++)
			p.emplace_back(any(), below(m));
	} else if (kind == "the 32-bit ends") {
		const int v[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
		for (int i = 0; i < n; i++)
			p.emplace_back(v[below(7)], v[below(7)]);
	} else if (kind == "keys given again") {
		for (int i = 0; i < n; i++)
			p.emplace_back(below(12), below(3));
	} else { // "anything"
		for (int i = 0; i < n; i++)
			p.emplace_back(any(), any());
	}
	return p;
}

TEST(Short, RightAndNoLongerThanFit)
{
	// Streams of cases of each family, and random streams of every kind
	// (stale slots, negative counts, cases a plain run refuses): every
	// program of --short maps every key of its case right on both
	// machines, is no longer than --fit's for the case, and is --fit's
	// where it is as long; --short --check writes the same and says
	// nothing. Each family ends with a long case. Each way of writing a
	// program must occur.
	const char *kinds[] = {"ranges to classes",
			       "ranges to wide outputs",
			       "ranges spread almost to INT_MAX",
			       "affine pieces",
			       "identity, shifts and lines",
			       "constants",
			       "hash values to categories",
			       "the 32-bit ends",
			       "keys given again",
			       "anything"};
	std::mt19937 rng(47);
	std::map<std::string, int> counts;
	std::map<std::string, std::pair<long long, long long>> total; // lines: --short, --fit
	const char *rounds = getenv("MAPGEN_SHORT_ROUNDS");
	for (int round = 0, last = rounds ? atoi(rounds) : 4; round < last; round++) {
		std::vector<std::pair<std::string, Stream>> streams;
		for (const char *kind : kinds) {
			Stream st;
			for (int c = 0; c < 30; c++) {
				int n = c == 29 ? 112 + (int)(rng() % 3000)
						: 1 + (int)(rng() % 111);
				st.cases.push_back(family(rng, kind, n));
				st.input += case_line(st.cases.back()) + "\n";
			}
			st.input += "0\n";
			streams.emplace_back(kind, st);
		}
		streams.emplace_back("a random stream", random_stream(rng, 40, round % 2));
		for (auto &[kind, st] : streams) {
			SCOPED_TRACE(kind + ", round " + std::to_string(round));
			Result s = run(st.input, {"--short"}), f = run(st.input, {"--fit"});
			ASSERT_EQ(s.status, 0) << s.err;
			EXPECT_EQ(s.err, "");
			Result both = run(st.input, {"--short", "--check"});
			EXPECT_TRUE(same_text(both.out, s.out)) << "--short --check";
			EXPECT_EQ(both.status, 0);
			EXPECT_EQ(both.err, "");
			auto progs = programs(s.out), fits = programs(f.out);
			ASSERT_EQ(progs.size(), st.cases.size());
			ASSERT_EQ(fits.size(), st.cases.size());
			if (kind != "a random stream") { // the long case, as a table
				std::string table;
				for (auto [k, o] : st.cases.back())
					table += std::to_string(k) + "," + std::to_string(o) + "\n";
				EXPECT_EQ(run(table, {"--short", "--table"}).out, progs.back())
					<< "--short --table";
			}
			for (size_t c = 0; c < progs.size(); c++) {
				const Pairs &pairs = st.cases[c];
				std::string where = "case " + std::to_string(c + 1) + ": " +
						    case_line(pairs).substr(0, 200);
				if (pairs.empty())
					continue;
				EXPECT_EQ(mapping_fault(progs[c], pairs), "") << where;
				long long len = lines_in(progs[c]), fit_len = lines_in(fits[c]);
				EXPECT_LE(len, fit_len) << where;
				if (len == fit_len) {
					EXPECT_EQ(progs[c], fits[c]) << where;
				}
				total[kind].first += len, total[kind].second += fit_len;
				// What wrote it, read off its text.
				const std::string &p = progs[c];
				if (len == fit_len)
					counts["as --fit"]++;
				else if (p.find("DUP") == std::string::npos)
					counts["a global form"]++;
				else if (p.rfind("DUP", 0) == 0)
					counts["windows on residues"]++;
				else if (p.find("\nMUL\nNUM 1\nADD\nDIV\n") != std::string::npos)
					counts["a hybrid with a collapse block"]++;
				else if (p.find("SUB\nNUM ") != std::string::npos &&
					 p.find("\nDIV\n", p.find("SUB\nNUM ")) ==
						 p.find("\n", p.find("SUB\nNUM ") + 4))
					counts["windows"]++; // a DIV right after a step
				else
					counts["affine runs"]++;
			}
		}
	}
	for (const char *way : {"as --fit", "a global form", "windows on residues",
				"a hybrid with a collapse block", "windows", "affine runs"})
		EXPECT_GT(counts[way], 0) << way;
	for (auto &[kind, t] : total)
		std::cout << kind << ": --short " << t.first << " lines, --fit " << t.second
			  << "\n";
	for (auto &[way, count] : counts)
		std::cout << way << ": " << count << "\n";
}

} // namespace
