/*
 * Reads the change that a message proposes for one pair of a case, and checks it by working the
 * rule out afresh from the pairs. read_change parses the clause strictly, left to right, into a
 * Change. wrong_change then compares its values with the case, makes it through apply_change, and
 * tries the next value past each bound to show that the bound is tight. lost_mapping is a separate
 * test, for a changed key that now shadows another pair. Pairs count from 0 in the code and from 1
 * in the text.
 */
#include "judge.hpp"

#include <climits>
#include <cstring>

bool breaks_rule(const std::vector<std::pair<int, int>> &pairs, size_t j)
{
	// The sum is made in long long, as a key near INT_MAX would overflow an int. J must be a valid
	// index.
	if (pairs[j].first + 1000LL < 1 || pairs[j].second < 0)
		return true;
	// Keys whose shifted value is below 1 are skipped, so they don't make other pairs' outputs
	// break the rule. With keys -1000 and 5, an output of 1004 is fine and 1005 is not.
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
	// Testing for none first lets the first usable key replace the starting value even where its
	// shifted key is above INT_MAX.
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
	// Moves past the words only on a full match, so after a failure the next alternative can be
	// tried from the same place.
	auto take = [&](const char *words) {
		size_t len = strlen(words);
		if (line.compare(at, len, words) != 0)
			return false;
		at += len;
		return true;
	};
	// Takes an optional minus and 1 to 12 digits, a length that std::stoll can always hold, so it
	// doesn't throw. On failure the position is put back.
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
	// May leave the position partly advanced when it fails, so its callers give up then instead of
	// trying another form.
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
		// From here, why means that the bracket is still open and a part on the keys passed over
		// must follow.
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
		if (why && take("every key from ")) {
			c.taken = c.taken_all = true;
			if (!number(&c.taken_from) || c.taken_from != c.key_bound ||
			    !take(" up is another pair's)"))
				return std::nullopt;
		} else if (why) {
			// The range ends just below the bound: with a bound of 8, "5 to 7" is accepted and "5
			// to 8" is not.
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
	// Leftover text makes the whole clause unreadable, so a misspelt ending is not passed over.
	if (at != line.size())
		return std::nullopt;
	return c;
}

std::vector<std::pair<int, int>> apply_change(std::vector<std::pair<int, int>> pairs,
					      const Change &c)
{
	// The pairs are a copy, so the caller's case stays as it was; at() throws if the change names
	// no pair of it.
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
	// A key of -999 shifts to 1, the lowest shifted key that leaves room for an output, namely 0.
	if (c.key != (key + 1000LL < 1))
		return c.key ? "its key is named, but is -999 or above" : "its key is not named";
	if (c.key && c.key_now != key)
		return "not the pair's key";
	// The ceiling is at least 1, so a negative output can't also be too high.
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
	// This differs from key_bound when keys are passed over: if the rule allows 5 but other pairs
	// hold 5 and 6, least is 5 and key_bound is 7.
	long long least = c.taken ? c.taken_from : c.key_bound; // the bound the rule sets
	// Stops at the first free key, so it takes no more steps than there are distinct keys in the
	// case, plus one.
	for (long long k = least; c.taken_all && k <= INT_MAX - 1000; k++)
		if (other(k) == Change::none)
			return "key " + std::to_string(k) +
			       " is free, though said to be another pair's";
	if (c.key && !c.taken_all && other(c.key_bound) != Change::none)
		return "the key's bound is pair " + std::to_string(other(c.key_bound) + 1) +
		       "'s key";
	// A single pair is named exactly when one key is passed over, and it must be the first other
	// pair with that key.
	if (c.taken && !c.taken_all &&
	    (least >= c.key_bound || (c.taken_pair != Change::none) != (least + 1 == c.key_bound) ||
	     (c.taken_pair != Change::none && other(least) != c.taken_pair)))
		return "the keys passed over are not as named";
	for (long long k = least; c.taken && !c.taken_all && k < c.key_bound; k++)
		if (other(k) == Change::none)
			return "key " + std::to_string(k) + ", passed over, is no other pair's";
	auto fixed = apply_change(pairs, c);
	// Outputs of other pairs that already broke the rule are left out, since one change need not
	// mend them.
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
	// Tried from least and not key_bound, because the keys in between are refused for being taken,
	// not for breaking the rule.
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
	// The lowest key whose shifted key is above output V is V - 999: for 1500 that is 501, which
	// shifts to 1501. The output is read from the changed case, so pair J's own counts with its
	// new value.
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
	// Pairs already shadowed in BEFORE are skipped, as they mapped nothing. Keys 1, 2 changed to
	// 2, 2 report pair 2, whose key is now found first at pair 1. AFTER must have at least as many
	// pairs as BEFORE.
	for (size_t p = 0; p < before.size(); p++)
		if (size_t q = first(after, p); first(before, p) == p && q != p)
			return "pair " + std::to_string(p + 1) + "'s key " +
			       std::to_string(after[p].first) + " is now pair " +
			       std::to_string(q + 1) + "'s";
	return "";
}
