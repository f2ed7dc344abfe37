// The plain reading of mapgen: every step scans every slot, numbers are read
// and written by the C library, and a program is held whole until its case
// is known to be good. Nothing here is fast; everything is meant to be
// obviously right.
#include "plain.hpp"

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

int plain(FILE *in, FILE *out)
{
	int n, a[111] = {}, b[111] = {}, mx = 0, indexx = 0;
	bool any = false;
	for (;;) {
		int got = next_int(in, &n);
		if (got == 0)
			return any; // a case without the final 0 is refused
		if (got < 0 || n > 111)
			return 1;
		if (n == 0)
			return 0;
		any = true;
		for (int i = 0; i < n; i++) {
			if (next_int(in, &a[i]) != 1 || next_int(in, &b[i]) != 1)
				return 1;
			if (a[i] > INT_MAX - 1000)
				return 1;
		}
		for (int i = 0; i < n; i++)
			a[i] += 1000;

		std::string program = "NUM 1000\nADD\n";
		for (int step = 0; step < n; step++) {
			mx = -1;
			for (int i = 0; i < n; i++)
				if (a[i] > mx) {
					mx = a[i];
					indexx = i;
				}
			long long diff = (long long)a[indexx] - b[indexx];
			if (diff < INT_MIN || diff > INT_MAX)
				return 1;
			program += "DUP\nNUM " + std::to_string(mx) + "\nDIV\nNUM " +
				   std::to_string(diff) + "\nMUL\nSUB\n";
			a[indexx] = b[indexx];
		}
		program += "END\n\n";
		fputs(program.c_str(), out);
	}
}

int plain(const std::string &input, std::string *out)
{
	FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
	char *buf = nullptr;
	size_t len = 0;
	FILE *mem = open_memstream(&buf, &len);
	if (!in || !mem)
		throw std::runtime_error("cannot open a stream in memory");
	int status = plain(in, mem);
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

std::optional<Change> read_change(const std::string &line)
{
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
		if (take(" (its shifted key must be above ")) {
			if (take("its new output "))
				c.reason_pair = c.pair, c.reason_new = true;
			else if (take("its output "))
				c.reason_pair = c.pair;
			else if (!pair(&c.reason_pair) || !take("output "))
				return std::nullopt;
			if (!number(&c.reason_output) || !take(")"))
				return std::nullopt;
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
	if (c.key && c.key_bound > -999) {
		auto lower = fixed;
		lower[j].first--;
		if (keeps(lower))
			return "a key one below the bound would do";
	}
	if (c.output == Change::TOO_HIGH) {
		auto higher = fixed;
		higher[j].second++;
		if (keeps(higher))
			return "an output one above the bound would do";
	}

	// The reason for a key's bound above -999: the output that sets it.
	if (c.key && (c.key_bound > -999) != (c.reason_pair != Change::none))
		return c.key_bound > -999 ? "no reason for a key's bound above -999"
					  : "a reason for the bound -999";
	if (c.reason_pair != Change::none &&
	    (c.reason_pair >= pairs.size() || fixed[c.reason_pair].second != c.reason_output ||
	     c.reason_output + 1 - 1000 != c.key_bound ||
	     c.reason_new != (c.reason_pair == j && c.output != Change::KEPT)))
		return "the reason does not name the output that sets the key's bound";
	return "";
}
