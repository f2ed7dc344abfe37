// The command line: --fit, --short, --check, --table, --help (or -h) and
// --version, and no operands.
#include "options.h"

#include "diagnostics.h"
#include "io.h"

#include <cstdlib>
#include <cstring>
#include <getopt.h>

#ifndef MAPGEN_VERSION
#define MAPGEN_VERSION "(unversioned build)"
#endif

static const char help[] =
	"Usage: mapgen [--fit | --short] [--check] < CASES > PROGRAMS\n"
	"       mapgen [--fit | --short] [--check] --table < TABLE > PROGRAM\n"
	"Read cases of key/output pairs from standard input and write, for each\n"
	"case, a program for a small stack machine that maps each key of the case\n"
	"to its output (a key given twice, to its first pair's). A case is a count\n"
	"n and n pairs KEY OUTPUT, all signed 32-bit integers, up to 111 pairs a\n"
	"case (8254 with --fit); a count of 0 ends the input.\n"
	"\n"
	"With --fit, every program is right, whatever the keys and outputs.\n"
	"Without it, mapgen writes the program it has always written, which is\n"
	"right where every output is 0 or more and below every KEY + 1000 (all\n"
	"keys and outputs in 0..999, say) and may be wrong elsewhere.\n"
	"\n"
	"      --fit      write a right program for every case: the plain one\n"
	"                 where it is right, else one fitted to the case; a\n"
	"                 case of up to 8254 pairs gets one program\n"
	"      --short    as --fit, but where a shorter right program follows the\n"
	"                 structure of the case (ranges of keys with one output,\n"
	"                 runs where the output is the key plus a constant, an\n"
	"                 output that is a*key+b), write that one\n"
	"      --table    read the input as one case, a pair a line: a key and its\n"
	"                 output, separated by blanks or tabs or by one comma or\n"
	"                 semicolon, as a CSV file has them; blank lines, and a\n"
	"                 first line that starts with no number, are skipped\n"
	"      --check    also run every program on every key of its case, and\n"
	"                 report each case whose program is wrong: what the key\n"
	"                 gives, and the step where its run goes wrong (step S is\n"
	"                 the S-th block of six lines, from its DUP)\n"
	"  -h, --help     display this help and exit\n"
	"      --version  output version information and exit\n"
	"      --         end the options (mapgen takes no operands)\n"
	"\n"
	"Exit status: 0 if all is well, 1 on bad input or a failed read, write\n"
	"or seek, 2 on a bad argument, 3 if --check finds a program wrong.\n"
	"\n"
	"Full documentation: man mapgen (in a build tree: man -l build/release/mapgen.1)\n";

static const char version[] = "mapgen " MAPGEN_VERSION "\n"
			      "Copyright (C) 2026 the mapgen developers.\n"
			      "License MIT: <https://opensource.org/licenses/MIT>.\n"
			      "This is free software: you are free to change and redistribute it.\n"
			      "There is NO WARRANTY, to the extent permitted by law.\n";

// Reads the command line as getopt_long reads it: options anywhere before a
// lone "--", whatever POSIXLY_CORRECT says. It stops at --help, --version
// or a bad option, as mapgen then reads no further. ARGV[0] becomes
// "mapgen", the name in the C library's messages.
//
// The leading "-" of the option string hands operands over in place (as
// option 1), so that the options count wherever they stand before a lone
// "--" (POSIXLY_CORRECT would otherwise stop at the first operand). An
// operand is refused, not ignored, so that its mistake is not reported as
// success.
static options parse_options(int argc, char **argv)
{
	options opt{};
	static const option longs[] = {{"check", no_argument, nullptr, 'c'},
				       {"fit", no_argument, nullptr, 'f'},
				       {"help", no_argument, nullptr, 'h'},
				       {"short", no_argument, nullptr, 's'},
				       {"table", no_argument, nullptr, 't'},
				       {"version", no_argument, nullptr, 'v'},
				       {}};
	if (argc > 0)
		argv[0] = (char *)"mapgen";
	for (int c; (c = getopt_long(argc, argv, "-h", longs, nullptr)) != -1;)
		switch (c) {
		case 1:
			opt.operand = opt.operand ? opt.operand : optarg;
			break;
		case 'c':
			opt.check = true;
			break;
		case 'f':
			opt.fit = true;
			break;
		case 's':
			opt.fit = opt.shortest = true;
			break;
		case 't':
			opt.table = true;
			break;
		case 'h':
			opt.answer = help;
			return opt;
		case 'v':
			opt.answer = version;
			return opt;
		default: // getopt_long has said what is wrong
			opt.bad = true;
			return opt;
		}
	if (!opt.operand && optind < argc) // after "--"
		opt.operand = argv[optind];
	return opt;
}

options read_options(int argc, char **argv)
{
	const options opt = parse_options(argc, argv);
	if (opt.answer)
		put_and_exit(opt.answer);
	if (opt.operand && !opt.bad) {
		// A name that the shell takes as it is, or FILE.
		const char *name = opt.operand;
		bool plain = *name != 0 && *name != '-' &&
			     strspn(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
					  "0123456789._/+-") == strlen(name);
		message("mapgen: unexpected argument %s; to read cases from a file: mapgen%s%s%s < %s",
			quoted((const unsigned char *)name, strlen(name)).text,
			opt.shortest ? " --short"
			: opt.fit    ? " --fit"
				     : "",
			opt.check ? " --check" : "", opt.table ? " --table" : "",
			plain ? name : "FILE");
	}
	if (opt.operand || opt.bad) {
		message("Try 'mapgen --help' for more information.");
		(void)flush_err();
		exit(2);
	}
	return opt;
}
