// The plain reading of mapgen: the same programs, written the obvious way.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Reads cases from IN and writes their programs to OUT, as mapgen does.
// Returns 0 when the input ends with a count of 0 (or holds no integer), and
// 1 on any input mapgen refuses; then OUT holds the programs of the cases
// before the bad one, as mapgen's output does. Each call starts afresh, with
// the case table and registers at zero.
int plain(FILE *in, FILE *out);

// The same for INPUT in memory: the programs go to *OUT.
int plain(const std::string &input, std::string *out);

// Whether pair J of a case breaks the rule under which every program is
// right: every output non-negative and below every shifted key (key + 1000)
// of the case. A shifted key below 1 leaves no output that keeps the rule,
// so it is that key that breaks it, not the outputs.
bool breaks_rule(const std::vector<std::pair<int, int>> &pairs, size_t j);
