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
