// The plain reading of mapgen: the same programs, written the obvious way.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads cases from IN and writes their programs to OUT, as mapgen does, or
// with FIT as mapgen --fit does. Returns 0 when the input ends with a count
// of 0 (or holds no integer), and 1 on any input mapgen refuses; then OUT
// holds the programs of the cases before the bad one, as mapgen's output
// does. Each call starts afresh, with the case table and registers at zero.
int plain(FILE *in, FILE *out, bool fit = false);

// The same for INPUT in memory: the programs go to *OUT.
int plain(const std::string &input, std::string *out, bool fit = false);

// The same for INPUT read as a table, as mapgen --table reads it, with or
// without FIT: the programs go to *OUT (none where the tool refuses it).
int plain_table(const std::string &input, std::string *out, bool fit = false);

// The pairs of the table TEXT, as mapgen --table reads them; nullopt where
// it refuses the table's format.
std::optional<std::vector<std::pair<int, int>>> table_pairs(const std::string &text);
