// The plain reading of mapgen: every step scans every slot, numbers are read
// and written by the C library, and a program is held whole until its case
// is known to be good. Nothing here is fast; everything is meant to be
// obviously right.
#include "plain.hpp"
#include "machine.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{

bool is_space(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next integer of IN into *v: 1, or 0 at the end of the input, or -1 for
// a token that is not a decimal integer of 32 bits.
int next_int(FILE *in, int *v)
{
	int c;
	do
		c = getc(in);
	while (is_space(c));
	if (c == EOF)
		return 0;
	bool neg = c == '-';
	if (c == '-' || c == '+')
		c = getc(in);
	long long u = 0;
	int digits = 0;
	for (; c >= '0' && c <= '9'; c = getc(in), digits++)
		if ((u = u * 10 + (c - '0')) > 1LL << 32)
			u = 1LL << 32; // past any 32-bit value, and it stays there
	if (digits == 0 || (c != EOF && !is_space(c)))
		return -1;
	long long value = neg ? -u : u;
	if (value < INT_MIN || value > INT_MAX)
		return -1;
	*v = (int)value;
	return 1;
}

} // namespace

namespace
{

// "NUM V" and then OP.
std::string num(long long v, const char *op)
{
	return "NUM " + std::to_string(v) + "\n" + op + "\n";
}

// The fitted program of a case of KEYS and OUTS, if one fits; with OFFSET
// nearest 0 that leaves every output raised by it at 0 or more, then the
// key shift nearest 1000 that puts every shifted key above every raised
// output and within 32 bits.
std::optional<std::string> fitted(const std::vector<long long> &keys,
				  const std::vector<long long> &outs)
{
	long long klo = *std::min_element(keys.begin(), keys.end()),
		  khi = *std::max_element(keys.begin(), keys.end()),
		  olo = *std::min_element(outs.begin(), outs.end()),
		  ohi = *std::max_element(outs.begin(), outs.end());
	if ((khi - klo) + (ohi - olo) >= INT_MAX)
		return std::nullopt;
	long long c = 0;
	if (olo < 0)
		c = -olo;
	else if ((khi - klo) + ohi >= INT_MAX) // room for the keys only below the outputs
		c = INT_MAX - 1 - (khi - klo) - ohi;
	long long s = 1000;
	if (klo + s <= ohi + c)
		s = ohi + c + 1 - klo;
	if (khi + s > INT_MAX)
		s = INT_MAX - khi;
	std::string program;
	if (s > INT_MAX)
		program = num(INT_MIN, "SUB") + (s > 1LL << 31 ? num(s - (1LL << 31), "ADD") : "");
	else
		program = num(s, "ADD");
	std::vector<size_t> order(keys.size());
	for (size_t i = 0; i < order.size(); i++)
		order[i] = i;
	std::stable_sort(order.begin(), order.end(),
			 [&](size_t i, size_t j) { return keys[i] > keys[j]; });
	for (size_t i : order)
		program += "DUP\n" + num(keys[i] + s, "DIV") +
			   num(keys[i] + s - (outs[i] + c), "MUL") + "SUB\n";
	if (c > INT_MAX)
		program += num(INT_MIN, "ADD");
	else if (c != 0)
		program += num(c, "SUB");
	return program + "END\n\n";
}

} // namespace

int plain(FILE *in, FILE *out, bool fit)
{
	int n, a[111] = {}, b[111] = {}, mx = 0, indexx = 0;
	bool any = false, wrong = false;
	for (;;) {
		int got = next_int(in, &n);
		if (got == 0)
			return any; // a case without the final 0 is refused
		if (got < 0 || n > 111)
			return 1;
		if (n == 0)
			return wrong ? 3 : 0;
		any = true;
		bool refused = false;
		std::vector<long long> keys, outs;
		std::vector<std::pair<int, int>> pairs;
		for (int i = 0; i < n; i++) {
			if (next_int(in, &a[i]) != 1 || next_int(in, &b[i]) != 1)
				return 1;
			keys.push_back(a[i]);
			outs.push_back(b[i]);
			pairs.emplace_back(a[i], b[i]);
			if (a[i] > INT_MAX - 1000 && !fit)
				return 1;
			refused |= a[i] > INT_MAX - 1000;
		}
		for (int i = 0; i < n && !refused; i++)
			a[i] += 1000;

		int last = indexx;
		std::string program = "NUM 1000\nADD\n";
		for (int step = 0; step < n && !refused; step++) {
			mx = -1;
			for (int i = 0; i < n; i++)
				if (a[i] > mx) {
					mx = a[i];
					indexx = i;
				}
			long long diff = (long long)a[indexx] - b[indexx];
			if (diff < INT_MIN || diff > INT_MAX) {
				if (!fit)
					return 1;
				refused = true;
				break;
			}
			program += "DUP\nNUM " + std::to_string(mx) + "\nDIV\nNUM " +
				   std::to_string(diff) + "\nMUL\nSUB\n";
			a[indexx] = b[indexx];
		}
		program += "END\n\n";
		// --fit: the program stays where it maps every key of the case to
		// its first pair's output, as the tests' machine runs it.
		bool right = !refused && (!fit || mapping_fault(program, pairs).empty());
		if (fit && !right) {
			auto fitted_program = fitted(keys, outs);
			if (fitted_program) {
				program = *fitted_program;
			} else if (refused) {
				return 1;
			} else {
				wrong = true;
			}
			if (refused) {
				// Such a case leaves its slots as a right program does,
				// and the slot chosen last as it was.
				for (int i = 0; i < n; i++)
					a[i] = b[i];
				indexx = last;
			}
		}
		fputs(program.c_str(), out);
	}
}

int plain(const std::string &input, std::string *out, bool fit)
{
	FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
	char *buf = nullptr;
	size_t len = 0;
	FILE *mem = open_memstream(&buf, &len);
	if (!in || !mem)
		throw std::runtime_error("cannot open a stream in memory");
	int status = plain(in, mem, fit);
	fclose(in);
	fclose(mem);
	out->assign(buf, len);
	free(buf);
	return status;
}

bool breaks_rule(const std::vector<std::pair<int, int>> &pairs, size_t j)
{
	if (pairs[j].first + 1000LL < 1 || pairs[j].second < 0)
		return true;
	for (auto [key, out] : pairs)
		if (key + 1000LL >= 1 && pairs[j].second >= key + 1000LL)
			return true;
	return false;
}

std::vector<size_t> breaking_pairs(const std::vector<std::pair<int, int>> &pairs)
{
	std::vector<size_t> breaking;
	for (size_t j = 0; j < pairs.size(); j++)
		if (breaks_rule(pairs, j))
			breaking.push_back(j);
	return breaking;
}

namespace
{

// The bound below which every output must be: the smallest shifted key
// above 0, and its pair (the first on a tie) in *Q; with none, the largest
// shifted key that a key can have, and Change::none.
long long output_ceiling(const std::vector<std::pair<int, int>> &pairs, size_t *q = nullptr)
{
	long long top = INT_MAX;
	size_t at = Change::none;
	for (size_t p = 0; p < pairs.size(); p++)
		if (long long s = pairs[p].first + 1000LL;
		    s >= 1 && (at == Change::none || s < top))
			top = s, at = p;
	if (q)
		*q = at;
	return top;
}

} // namespace

std::optional<Change> read_change(const std::string &whole)
{
	// The word on --fit that may follow the change.
	std::string line = whole;
	for (const char *after :
	     {"; or run with --fit, which keeps every pair", "; no key shift fits: "})
		if (size_t at = line.rfind(after); at != std::string::npos)
			line.erase(at);
	size_t at = line.rfind("; change pair ");
	if (at == std::string::npos)
		return std::nullopt;
	at += 2;
	auto take = [&](const char *words) {
		size_t len = strlen(words);
		if (line.compare(at, len, words) != 0)
			return false;
		at += len;
		return true;
	};
	auto number = [&](long long *v) {
		size_t from = at, digits = at + (at < line.size() && line[at] == '-');
		for (at = digits; at < line.size() && line[at] >= '0' && line[at] <= '9'; at++)
			;
		if (at == digits || at - digits > 12) {
			at = from;
			return false;
		}
		*v = std::stoll(line.substr(from, at - from));
		return true;
	};
	auto pair = [&](size_t *p) { // "pair N" and the 's of its possessive
		long long v;
		if (!take("pair ") || !number(&v) || v < 1 || !take("'s "))
			return false;
		*p = (size_t)(v - 1);
		return true;
	};
	Change c;
	long long j;
	if (!take("change pair ") || !number(&j) || j < 1 || !take(": "))
		return std::nullopt;
	c.pair = (size_t)(j - 1);
	if (take("its key ")) {
		c.key = true;
		if (!number(&c.key_now) || !take(" is below ") || !number(&c.key_bound))
			return std::nullopt;
		bool why = take(" (");
		if (why && take("so that its shifted key is above ")) {
			if (take("its new output "))
				c.reason_pair = c.pair, c.reason_new = true;
			else if (take("its output "))
				c.reason_pair = c.pair;
			else if (!pair(&c.reason_pair) || !take("output "))
				return std::nullopt;
			if (!number(&c.reason_output))
				return std::nullopt;
			why = take("; ");
			if (!why && !take(")"))
				return std::nullopt;
		}
		if (why) {
			long long to;
			c.taken = true;
			if (!number(&c.taken_from))
				return std::nullopt;
			if (take(" is ")) {
				if (!pair(&c.taken_pair) || !take("key)"))
					return std::nullopt;
			} else if (!take(" to ") || !number(&to) || to != c.key_bound - 1 ||
				   !take(" are other pairs' keys)")) {
				return std::nullopt;
			}
		}
		if (at == line.size())
			return c;
		if (!take(" and "))
			return std::nullopt;
	}
	if (!take("its output ") || !number(&c.out_now) || !take(" is "))
		return std::nullopt;
	if (take("below 0")) {
		c.output = Change::NEGATIVE;
	} else if (take("not below ")) {
		c.output = Change::TOO_HIGH;
		if (!take("the largest ") && !pair(&c.above_pair))
			return std::nullopt;
		if (!take("shifted key ") || !number(&c.above))
			return std::nullopt;
	} else {
		return std::nullopt;
	}
	if (at != line.size())
		return std::nullopt;
	return c;
}

std::vector<std::pair<int, int>> apply_change(std::vector<std::pair<int, int>> pairs,
					      const Change &c)
{
	auto &[key, out] = pairs.at(c.pair);
	if (c.key)
		key = (int)c.key_bound;
	if (c.output == Change::NEGATIVE)
		out = 0;
	else if (c.output == Change::TOO_HIGH)
		out = (int)(c.above - 1);
	return pairs;
}

std::string wrong_change(const std::vector<std::pair<int, int>> &pairs, const Change &c)
{
	size_t j = c.pair;
	if (j >= pairs.size())
		return "no such pair";
	auto breaking = breaking_pairs(pairs);
	if (breaking.size() == 1 && breaking[0] != j)
		return "pair " + std::to_string(breaking[0] + 1) + " alone breaks the rule";
	if (!breaks_rule(pairs, j))
		return "the pair keeps the rule";

	// Every way in which the pair breaks the rule, with its values.
	auto [key, out] = pairs[j];
	size_t q;
	long long top = output_ceiling(pairs, &q);
	if (c.key != (key + 1000LL < 1))
		return c.key ? "its key is named, but is -999 or above" : "its key is not named";
	if (c.key && c.key_now != key)
		return "not the pair's key";
	auto how = out < 0 ? Change::NEGATIVE : out >= top ? Change::TOO_HIGH : Change::KEPT;
	if (c.output != how)
		return how == Change::KEPT ? "its output is named, but keeps the rule"
					   : "its output is not named as it breaks the rule";
	if (c.output != Change::KEPT && c.out_now != out)
		return "not the pair's output";
	if (c.output == Change::TOO_HIGH && (c.above_pair != q || c.above != top))
		return "not the first smallest shifted key above 0 (or the largest there is)";

	// At its bounds, the change makes the pair keep the rule, and every
	// output that kept it still does; a key one lower or an output one
	// higher would not.
	if (c.key && (c.key_bound < INT_MIN || c.key_bound > INT_MAX - 1000))
		return "the key's bound is outside what a key can be";
	// The keys passed over are other pairs', each; the bound is none.
	auto other = [&](long long k) {
		for (size_t p = 0; p < pairs.size(); p++)
			if (p != j && pairs[p].first == k)
				return p;
		return Change::none;
	};
	long long least = c.taken ? c.taken_from : c.key_bound; // the bound the rule sets
	if (c.key && other(c.key_bound) != Change::none)
		return "the key's bound is pair " + std::to_string(other(c.key_bound) + 1) +
		       "'s key";
	if (c.taken &&
	    (least >= c.key_bound || (c.taken_pair != Change::none) != (least + 1 == c.key_bound) ||
	     (c.taken_pair != Change::none && other(least) != c.taken_pair)))
		return "the keys passed over are not as named";
	for (long long k = least; c.taken && k < c.key_bound; k++)
		if (other(k) == Change::none)
			return "key " + std::to_string(k) + ", passed over, is no other pair's";
	auto fixed = apply_change(pairs, c);
	auto keeps = [&](const std::vector<std::pair<int, int>> &now) {
		if (breaks_rule(now, j))
			return false;
		long long below = output_ceiling(now); // top, as the case is now
		for (size_t p = 0; p < pairs.size(); p++)
			if (long long o = pairs[p].second;
			    p != j && o >= 0 && o < top && o >= below)
				return false;
		return true;
	};
	if (!keeps(fixed))
		return "made at its bounds, the change leaves the rule broken";
	if (c.key && least > -999) {
		auto lower = fixed;
		lower[j].first = (int)least - 1;
		if (keeps(lower))
			return "a key one below the bound the rule sets would do";
	}
	if (c.key && least < -999)
		return "a bound below -999";
	if (c.output == Change::TOO_HIGH) {
		auto higher = fixed;
		higher[j].second++;
		if (keeps(higher))
			return "an output one above the bound would do";
	}

	// The reason for a key's bound above -999: the output that sets it.
	if (c.key && (least > -999) != (c.reason_pair != Change::none))
		return least > -999 ? "no reason for a key's bound above -999"
				    : "a reason for the bound -999";
	if (c.reason_pair != Change::none &&
	    (c.reason_pair >= pairs.size() || fixed[c.reason_pair].second != c.reason_output ||
	     c.reason_output + 1 - 1000 != least ||
	     c.reason_new != (c.reason_pair == j && c.output != Change::KEPT)))
		return "the reason does not name the output that sets the key's bound";
	return "";
}

std::string lost_mapping(const std::vector<std::pair<int, int>> &before,
			 const std::vector<std::pair<int, int>> &after)
{
	auto first = [](const std::vector<std::pair<int, int>> &pairs, size_t p) {
		for (size_t q = 0; q < p; q++)
			if (pairs[q].first == pairs[p].first)
				return q;
		return p;
	};
	for (size_t p = 0; p < before.size(); p++)
		if (size_t q = first(after, p); first(before, p) == p && q != p)
			return "pair " + std::to_string(p + 1) + "'s key " +
			       std::to_string(after[p].first) + " is now pair " +
			       std::to_string(q + 1) + "'s";
	return "";
}
