// The command line: its options, and no operands.
#include "support.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

const std::string help_first = "Usage: mapgen [--fit | --short] [--check] < CASES > PROGRAMS\n";
const std::string version = "mapgen " MAPGEN_VERSION "\n"
			    "Copyright (C) 2026 the mapgen developers.\n"
			    "License MIT: <https://opensource.org/licenses/MIT>.\n"
			    "This is free software: you are free to change and redistribute it.\n"
			    "There is NO WARRANTY, to the extent permitted by law.\n";

const std::string hint = "Try 'mapgen --help' for more information.\n";

// The lines for the operand ARG: the way to read a file, FILE with the
// options given in OPTIONS.
std::string refused(const std::string &arg, const std::string &file = "FILE",
		    const std::string &options = "")
{
	return "mapgen: unexpected argument \"" + arg + "\"; to read cases from a file: mapgen" +
	       options + " < " + file + "\n" + hint;
}

TEST(Arguments, Table)
{
	const std::string input = "1 5 7 0";
	struct {
		std::vector<std::string> args;
		int status;
		std::string out, err; // out: the first line is enough for the help
	} cases[] = {
		{{}, 0, p57, ""},
		{{"--"}, 0, p57, ""},
		{{"--help"}, 0, help_first, ""},
		{{"--version"}, 0, version, ""},
		{{"--version", "--help"}, 0, version, ""},
		{{"--check"}, 0, p57, ""},
		{{"--check", "--"}, 0, p57, ""},
		// An option may be cut short where no other option starts alike.
		{{"--he"}, 0, help_first, ""},
		{{"-h"}, 0, help_first, ""},
		{{"--table", "table.csv"}, 2, "", refused("table.csv", "table.csv", " --table")},
		{{"--ta", "--fit", "t.csv"}, 2, "", refused("t.csv", "t.csv", " --fit --table")},
		{{"--v"}, 0, version, ""},
		{{"--ch"}, 0, p57, ""},
		{{"--fit"}, 0, p57, ""},
		{{"--fi"}, 0, p57, ""},
		{{"--fit", "--check", "--"}, 0, p57, ""},
		{{"--", "--fit"}, 2, "", refused("--fit")},
		{{"--fit=1"}, 2, "", "mapgen: option '--fit' doesn't allow an argument\n" + hint},
		// --short writes the shortest right program it finds: here
		// key + 2.
		{{"--short"}, 0, "NUM 2\nADD\nEND\n\n", ""},
		{{"--sh", "--check"}, 0, "NUM 2\nADD\nEND\n\n", ""},
		{{"--short", "cases.txt"}, 2, "", refused("cases.txt", "cases.txt", " --short")},
		{{"cases.txt", "--fit", "--short", "--ta"},
		 2,
		 "",
		 refused("cases.txt", "cases.txt", " --short --table")},
		// Operands are refused, also after a lone "--"; options count
		// wherever they stand before it.
		{{"cases.txt"}, 2, "", refused("cases.txt", "cases.txt")},
		// The way to read the file keeps the options given.
		{{"--check", "cases.txt"}, 2, "", refused("cases.txt", "cases.txt", " --check")},
		{{"cases.txt", "--ch", "--fi"},
		 2,
		 "",
		 refused("cases.txt", "cases.txt", " --fit --check")},
		{{""}, 2, "", refused("")},
		{{"my cases"}, 2, "", refused("my cases")},
		{{"../x/c-1.txt"}, 2, "", refused("../x/c-1.txt", "../x/c-1.txt")},
		{{"-"}, 2, "", refused("-")},
		// Of two operands, the hint names the first, also where "--"
		// stands between them.
		{{"a", "b"}, 2, "", refused("a", "a")},
		{{"a", "--", "b"}, 2, "", refused("a", "a")},
		{{"--", "a", "b"}, 2, "", refused("a", "a")},
		{{"cases.txt", "--help"}, 0, help_first, ""},
		{{"--", "--help"}, 2, "", refused("--help")},
		{{"--", "--check"}, 2, "", refused("--check")},
		{{"--", "--"}, 2, "", refused("--")},
		{{"a\nb\x01\""}, 2, "", refused("a\\x0ab\\x01\\\"")},
		// What the C library says of options it does not know.
		{{"-x"}, 2, "", "mapgen: invalid option -- 'x'\n" + hint},
		{{"-", "-x"}, 2, "", "mapgen: invalid option -- 'x'\n" + hint},
		{{"--hello"}, 2, "", "mapgen: unrecognized option '--hello'\n" + hint},
		{{"--check=yes"},
		 2,
		 "",
		 "mapgen: option '--check' doesn't allow an argument\n" + hint},
	};
	// The environment changes nothing: not even POSIXLY_CORRECT, which
	// would make the C library stop at the first operand.
	for (const char *posix : {"", "POSIXLY_CORRECT=1 "})
		for (auto &c : cases) {
			std::string name = posix;
			for (auto &a : c.args)
				name += "[" + a + "]";
			SCOPED_TRACE(name);
			if (*posix)
				setenv("POSIXLY_CORRECT", "1", 1);
			else
				unsetenv("POSIXLY_CORRECT");
			int in = memfile(input), out = memfile(""), err = memfile("");
			EXPECT_EQ(run_fds(in, out, err, c.args), c.status);
			std::string got = slurp(out);
			if (c.args.size() && c.status == 0 && c.out == help_first)
				got = got.substr(0, got.find('\n') + 1);
			EXPECT_EQ(got, c.out);
			EXPECT_EQ(slurp(err), c.err);
			// Refused or answered: the input is not touched.
			if (c.status == 2 || c.out == help_first || c.out == version) {
				EXPECT_EQ(lseek(in, 0, SEEK_CUR), 0);
			}
			for (int fd : {in, out, err})
				close(fd);
		}
	unsetenv("POSIXLY_CORRECT");
}

TEST(Arguments, HelpNamesEveryExitStatus)
{
	// Each status, and each failed system call that ends the run with 1.
	Result r = run("", {"--help"});
	std::string help = r.out;
	std::replace(help.begin(), help.end(), '\n', ' ');
	size_t at = help.find("Exit status: ");
	ASSERT_NE(at, std::string::npos) << r.out;
	std::string says = help.substr(at, help.find(".", at) - at);
	for (const char *words : {"0 if all is well", "1 on bad input", "read", "write", "seek",
				  "2 on a bad argument", "3 if --check finds a program wrong"})
		EXPECT_NE(says.find(words), std::string::npos) << words << " is not in: " << says;
}

TEST(Arguments, AnswerThatCannotBeWrittenFails)
{
	for (const char *opt : {"--help", "--version"}) {
		SCOPED_TRACE(opt);
		int in = memfile(""), err = memfile("");
		int full = open("/dev/full", O_WRONLY);
		ASSERT_GE(full, 0);
		EXPECT_EQ(run_fds(in, full, err, {opt}), 1);
		EXPECT_EQ(slurp(err), "mapgen: write error: No space left on device\n");
		for (int fd : {in, err, full})
			close(fd);
	}
}

} // namespace
