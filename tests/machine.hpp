// The target machine, as the tests run it: a program's text, interpreted
// line by line with 64-bit values and a check on every result, sharing no
// code with the tool.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Runs PROGRAM on the target machine with INPUT as the only stack value;
// DIV truncates its quotient toward zero, or with FLOOR rounds it toward
// minus infinity.
struct Exec {
	bool ok;                    // ended at END with exactly one value
	int64_t value;              // that value
	int depth;                  // the most values the stack held
	int step;                   // the steps begun (each begins with DUP)
	std::string error;          // why not ok
	std::string op;             // the instruction that failed
	std::vector<int64_t> start; // the value at the start of each step begun
};
Exec execute(const std::string &program, int64_t input, bool floor = false);

// What is wrong with PROGRAM as the program of the case PAIRS: the first key
// that it does not map to the output of its first pair on both machines, or
// for which the stack holds more than three values; empty if nothing.
std::string mapping_fault(const std::string &program,
			  const std::vector<std::pair<int, int>> &pairs);
