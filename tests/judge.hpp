// The judge of --check's lines: the rule under which every program is
// right, the change that a line names, read and made, and what is wrong with
// it. The tests and the fuzz target hold each line to it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Whether pair J of a case breaks the rule under which every program is
// right: every output non-negative and below every shifted key (key + 1000)
// of the case. A shifted key below 1 leaves no output that keeps the rule,
// so it is that key that breaks it, not the outputs.
bool breaks_rule(const std::vector<std::pair<int, int>> &pairs, size_t j);

// The pairs of a case that break the rule, from 0.
std::vector<size_t> breaking_pairs(const std::vector<std::pair<int, int>> &pairs);

// The change that a --check line names, its last clause, as read:
//   change pair J: its key K is below B [(WHY)] [and OUTPUT]
//   change pair J: OUTPUT
// where OUTPUT is "its output O is below 0", "its output O is not below pair
// Q's shifted key S" or "its output O is not below the largest shifted key
// S"; WHY is REASON, TAKEN or both, "REASON; TAKEN"; REASON is "so that its
// shifted key is above pair M's output V", or "above its output V" or "above
// its new output V" for pair J's own; and TAKEN, the keys passed over below
// B, is "L is pair P's key" or "L to B-1 are other pairs' keys", or where no
// key from the rule's bound up is free, "every key from B up is another
// pair's": then no change of the key keeps every mapping.
struct Change {
	static constexpr size_t none = (size_t)-1;
	size_t pair = none; // J, from 0
	bool key = false;   // the key is named
	long long key_now = 0, key_bound = 0;
	size_t reason_pair = none; // M, from 0 (J for its own); none: no reason given
	bool reason_new = false;   // "its new output"
	long long reason_output = 0;
	bool taken = false;       // keys passed over: from taken_from to key_bound - 1
	long long taken_from = 0; // L
	size_t taken_pair = none; // P, from 0, where one key is passed over
	bool taken_all = false;   // every key from L up is another pair's
	enum { KEPT, NEGATIVE, TOO_HIGH } output = KEPT; // the output is named, and how
	long long out_now = 0;
	size_t above_pair = none; // Q, from 0; none: the largest shifted key there is
	long long above = 0;      // S
};

// The change named at the end of LINE, or before the word on --fit that
// may follow it; nullopt where it is not there whole, in one of the forms
// above.
std::optional<Change> read_change(const std::string &line);

// PAIRS with the change made at its bounds: the key set to B, the output to
// 0 or to S - 1.
std::vector<std::pair<int, int>> apply_change(std::vector<std::pair<int, int>> pairs,
					      const Change &c);

// What is wrong with the change C said of the case PAIRS, empty if nothing.
// It must name a pair that breaks the rule, every way in which it does and
// no other, with the pair's values, and the smallest shifted key above 0
// that its output is not below; be the one pair that breaks it where only
// one does; and give bounds that, met together, make the pair keep the rule
// and every output that kept it still keep it, where a key one lower or an
// output one higher would not, but for keys of other pairs, which a key's
// bound passes over, each named; and a reason, where the bound the rule
// sets is above -999, that names the output that sets it.
std::string wrong_change(const std::vector<std::pair<int, int>> &pairs, const Change &c);

// The first pair of BEFORE, a case, with its key that is no longer the first
// of its key in AFTER, the same case changed, and so maps to another pair's
// output: "pair P" and how; empty if none.
std::string lost_mapping(const std::vector<std::pair<int, int>> &before,
			 const std::vector<std::pair<int, int>> &after);
