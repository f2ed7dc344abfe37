// The command line: the options mapgen takes, and what --help and --version
// say.
#pragma once

struct options {
	bool fit, check;     // --fit (or --short), --check
	bool shortest;       // --short
	bool table;          // --table
	const char *answer;  // what --help or --version prints before mapgen exits
	const char *operand; // the first operand, which mapgen refuses
	bool bad;            // an option that mapgen does not take (the C library has said which)
};

// Reads the command line as getopt_long reads it: options anywhere before a
// lone "--", whatever POSIXLY_CORRECT says. It stops at --help, --version
// or a bad option, as mapgen then reads no further. ARGV[0] becomes
// "mapgen", the name in the C library's messages.
options parse_options(int argc, char **argv);
