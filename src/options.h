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

// The command line: --help and --version answered, which ends the run; a
// mistake refused, with a hint at --help, which ends it with status 2; else
// the options. ARGV[0] becomes "mapgen", the name in the C library's
// messages.
static options read_options(int argc, char **argv);
