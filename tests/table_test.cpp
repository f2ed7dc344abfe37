// mapgen --table: the whole input as one case, a pair a line, as a CSV file
// or a spreadsheet's export has it. The tests hold the tool to the plain
// reading (which reads a table as the counted case it stands for) and to
// the counted form of the same pairs.
#include "plain.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <random>

namespace
{

// The counted form of PAIRS: one case and the final 0.
std::string counted(const Pairs &pairs)
{
	// The pairs (101, 3) and (205, 1) give "2 101 3 205 1" and then "0" on its own line, which
	// ends the stream. No pairs would give a count of 0, the stream's end itself, so the caller
	// leaves such cases out.
	return case_line(pairs) + "\n0\n";
}

// PAIRS as table lines: "KEY OUTPUT" ways of writing them.
std::string table_of(const Pairs &pairs, std::mt19937 &rng)
{
	// Each entry has at most one comma or semicolon, as a second one makes a line the tool
	// refuses. The 7 in the draw below is the length of this list and has to change with it.
	static const char *seps[] = {",", ";", " ", "\t", " , ", "\t;\t", "  "};
	// Half of the tables get a header. It holds no digit, because a first line that starts with no
	// number but holds a digit is refused rather than skipped.
	std::string text = rng() % 2 ? "key,output\r\n" : "";
	for (auto [k, o] : pairs) {
		// About one pair in eight has a blank line before it, so one can come first in the text,
		// straight after the header or between pairs, but not at the end.
		if (rng() % 8 == 0)
			text += rng() % 2 ? "\n" : " \t\r\n"; // a blank line
		// The number of draws a pair takes varies, so adding one here changes the text of later
		// tables too. The cases stay the same, since the test draws the whole stream from rng
		// before it writes the first table.
		text.append(rng() % 4 == 0 ? " " : "")
			.append(std::to_string(k))
			.append(seps[rng() % 7])
			.append(std::to_string(o))
			.append(rng() % 4 == 0 ? "\r\n" : rng() % 4 == 0 ? " \n" : "\n");
	}
	return text;
}

// N lines "I,I", keys 0 to N - 1.
std::string numbered(int n)
{
	std::string text;
	for (int i = 0; i < n; i++)
		text += std::to_string(i) + "," + std::to_string(i) + "\n";
	return text;
}

// 112 lines "I,I", keys 0 to 111.
std::string lines_112()
{
	return numbered(112);
}

// TEXT without its last byte, a line's end: the last line ends the input.
std::string unended(std::string text)
{
	// The text must not be empty, as pop_back on an empty string is undefined. It is a copy, so
	// the caller's text keeps its last line end. Only one byte goes: a line that ended in CR LF
	// would keep its carriage return.
	text.pop_back();
	return text;
}

// Each row is one table, run once with --table and judged against several sources: the plain
// reading for output and status, the row itself for the status and the exact message, and, where
// given, a counted input for the output. Programs from --fit go to mapping_fault() with their
// pairs as well. Many rows repeat one form or fault in several places, such as a later line, the
// first line, across a refill and an unended last line, so a change to one reading path fails in
// its own row.
TEST(Table, Table)
{
	// A first line: the lines after it are read in one pass where they lie
	// inside the buffer and end with a line's end (the first line comes
	// before any refill, and is read byte by byte, as are a line across a
	// refill and a last line without a line's end).
	const std::string first = "1,2\n";
	struct {
		const char *name;
		std::string input;
		// Options beside --table, which the loop adds. The counted run gets just these, so they
		// must make sense for both forms.
		std::vector<std::string> args;
		// What the tool returns: 0 for a table it takes, 1 for one it refuses, and 3 in the
		// --check row, where key 3 ends at 3 + 1000 = 1003 instead of 1.
		int status;
		// Left empty, the comparison with the counted form is skipped, as for refused tables and
		// for the long generated ones.
		std::string same_as; // a counted input whose programs it writes, if any
		// The whole of standard error, compared byte for byte; an empty string means that the tool
		// must write nothing there. A missing output has no token to point at, so the column is
		// where it was looked for: 3 for a line that holds 5 and a comma.
		std::string err;
	} cases[] = {
		{"a CSV file with a header", "id,category\n101,3\n205,1\n", {}, 0, "2 101 3 205 1 0",
		 ""},
		{"blanks and tabs", "101 3\n205\t1\n", {}, 0, "2 101 3 205 1 0", ""},
		{"semicolons, with blanks around", "101 ; 3\n205;1\n", {}, 0, "2 101 3 205 1 0", ""},
		{"CR LF and blank lines", "\r\n101,3\r\n\r\n \t \r\n205,1\r\n", {}, 0,
		 "2 101 3 205 1 0", ""},
		{"no newline at the end", "101,3", {}, 0, "1 101 3 0", ""},
		{"a header after blank lines", "\n\nkey;value\n-5;+7\n", {}, 0, "1 -5 7 0", ""},
		{"a key given twice: its first pair", "4,1\n4,2\n9,9\n", {}, 0, "3 4 1 4 2 9 9 0",
		 ""},
		{"nothing", "", {}, 0, "0", ""},
		{"a header alone", "id,category\r\n", {}, 0, "0", ""},
		{"with --fit", "key,output\n-1500,7\n3,-4\n", {"--fit"}, 0, "2 -1500 7 3 -4 0", ""},
		{"with --check", "5,2000\n3,1\n", {"--check"}, 3, "2 5 2000 3 1 0",
		 "mapgen: <stdin>:2:1: case 1, pair 2: key 3 maps to 1003, not 1; no step works on "
		 "pair 2; run with --fit for a right program\n"},
		{"112 pairs with --fit", lines_112(), {"--fit"}, 0, "", ""},
		// What a table line may not be.
		{"one number", "id,cat\n5\n", {}, 1, "",
		 "mapgen: <stdin>:2:2: a table line holds a key and its output: found no output\n"},
		{"three numbers", "5 7 9\n", {}, 1, "",
		 "mapgen: <stdin>:1:5: a table line holds a key and its output: found \"9\" after "
		 "the output\n"},
		{"two commas", "5,,7\n", {}, 1, "",
		 "mapgen: <stdin>:1:3: expected an integer, found \",\"\n"},
		{"a carriage return inside a line", "5,7\r9\n", {}, 1, "",
		 "mapgen: <stdin>:1:5: a table line holds a key and its output: found \"9\" after "
		 "the output\n"},
		// Not a header that starts with a carriage return, either.
		{"a carriage return that does not end its line", "\rid,category\n5,7\n", {}, 1,
		 "", "mapgen: <stdin>:1:2: expected a line's end after a carriage return\n"},
		{"a word where a number goes", "5,x\n", {}, 1, "",
		 "mapgen: <stdin>:1:3: expected an integer, found \"x\"\n"},
		{"a header that holds a digit", "id2,category\n1,2\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: expected a key and its output, found \"id2,category\": a "
		 "first line that starts with no number is a header, which holds no digit\n"},
		{"a header past the first line", "1,2\nid,category\n", {}, 1, "",
		 "mapgen: <stdin>:2:1: expected an integer, found \"id\"\n"},
		{"a UTF-8 byte order mark",
		 "\xef\xbb\xbf"
		 "5,7\n",
		 {}, 1, "",
		 "mapgen: <stdin>:1:1: expected an integer, found \"\\xef\\xbb\\xbf5,7\", which starts "
		 "with a UTF-8 byte order mark: save the file without it\n"},
		{"outside 32 bits", "5,3000000000\n", {}, 1, "",
		 "mapgen: <stdin>:1:3: integer \"3000000000\" is outside the 32-bit range; an "
		 "unsigned 32-bit value is written as its two's complement: write -1294967296\n"},
		{"112 pairs without --fit", lines_112(), {}, 1, "",
		 "mapgen: <stdin>:112:1: pair 112 of the table: at most 111 pairs fit without "
		 "--fit: run with --fit for one program of up to 8254 pairs\n"},
		{"a key that leaves 32 bits when shifted", "1,2\n2147483647,0\n", {}, 1, "",
		 "mapgen: <stdin>:2:1: case 1, pair 2: key 2147483647 leaves the 32-bit range when "
		 "shifted by 1000; run with --fit for a right program\n"},
		// The bounds of 32 bits, on a later line, on the first line, across a
		// refill and on a last line without a line's end.
		{"the largest output on a later line", first + "5,2147483647\n", {}, 0,
		 "2 1 2 5 2147483647 0", ""},
		{"the largest output on the first line", "5,2147483647\n", {}, 0,
		 "1 5 2147483647 0", ""},
		{"the largest output across a refill",
		 across(first + "5,", "2147483647", 5, "\n"), {}, 0, "2 1 2 5 2147483647 0", ""},
		{"the largest output at the end of the input", first + "5,2147483647", {}, 0,
		 "2 1 2 5 2147483647 0", ""},
		{"the smallest key and output on a later line", first + "-2147483648;-2147483648\n",
		 {}, 0, "2 1 2 -2147483648 -2147483648 0", ""},
		{"the smallest key and output on the first line", "-2147483648;-2147483648\n", {},
		 0, "1 -2147483648 -2147483648 0", ""},
		{"the smallest key and output across a refill",
		 across(first, "-2147483648", 1, ";-2147483648\n"), {}, 0,
		 "2 1 2 -2147483648 -2147483648 0", ""},
		{"the smallest key and output at the end of the input",
		 first + "-2147483648;-2147483648", {}, 0, "2 1 2 -2147483648 -2147483648 0", ""},
		{"one above on a later line", first + "5,2147483648\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"2147483648\" is outside the 32-bit range; an "
		 "unsigned 32-bit value is written as its two's complement: write -2147483648\n"},
		{"one above on the first line", "2147483648,5\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: integer \"2147483648\" is outside the 32-bit range; an "
		 "unsigned 32-bit value is written as its two's complement: write -2147483648\n"},
		{"one above across a refill", across(first + "5,", "2147483648", 4, "\n"), {}, 1,
		 "",
		 "mapgen: <stdin>:2:" + across_column(first, 4) +
			 ": integer \"2147483648\" is outside the 32-bit range; an unsigned 32-bit "
			 "value is written as its two's complement: write -2147483648\n"},
		{"one above at the end of the input", first + "5,2147483648", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"2147483648\" is outside the 32-bit range; an "
		 "unsigned 32-bit value is written as its two's complement: write -2147483648\n"},
		{"one below on a later line", first + "-2147483649,5\n", {}, 1, "",
		 "mapgen: <stdin>:2:1: integer \"-2147483649\" is outside the 32-bit range\n"},
		{"one below on the first line", "-2147483649,5\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: integer \"-2147483649\" is outside the 32-bit range\n"},
		{"one below across a refill", across(first, "-2147483649", 3, ",5\n"), {}, 1, "",
		 "mapgen: <stdin>:2:" + across_column(first, 3) +
			 ": integer \"-2147483649\" is outside the 32-bit range\n"},
		{"one below at the end of the input", first + "5,-2147483649", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"-2147483649\" is outside the 32-bit range\n"},
		{"the largest unsigned value on a later line", first + "5;4294967295\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"4294967295\" is outside the 32-bit range; an "
		 "unsigned 32-bit value is written as its two's complement: write -1\n"},
		{"the largest unsigned value on the first line", "4294967295;5\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: integer \"4294967295\" is outside the 32-bit range; an "
		 "unsigned 32-bit value is written as its two's complement: write -1\n"},
		{"the largest unsigned value across a refill",
		 across(first + "5;", "4294967295", 5, "\n"), {}, 1, "",
		 "mapgen: <stdin>:2:" + across_column(first, 5) +
			 ": integer \"4294967295\" is outside the 32-bit range; an unsigned 32-bit "
			 "value is written as its two's complement: write -1\n"},
		{"the largest unsigned value at the end of the input", first + "5;4294967295", {},
		 1, "",
		 "mapgen: <stdin>:2:3: integer \"4294967295\" is outside the 32-bit range; an "
		 "unsigned 32-bit value is written as its two's complement: write -1\n"},
		{"past 32 bits unsigned on a later line", first + "5;4294967296\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"4294967296\" is outside the 32-bit range\n"},
		{"past 32 bits unsigned on the first line", "4294967296;5\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: integer \"4294967296\" is outside the 32-bit range\n"},
		{"past 32 bits unsigned across a refill",
		 across(first + "5;", "4294967296", 5, "\n"), {}, 1, "",
		 "mapgen: <stdin>:2:" + across_column(first, 5) +
			 ": integer \"4294967296\" is outside the 32-bit range\n"},
		{"past 32 bits unsigned at the end of the input", first + "5;4294967296", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"4294967296\" is outside the 32-bit range\n"},
		{"2^64 + 5 on a later line", first + "5 18446744073709551621\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"18446744073709551621\" is outside the 32-bit "
		 "range\n"},
		{"2^64 + 5 on the first line", "18446744073709551621 5\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: integer \"18446744073709551621\" is outside the 32-bit "
		 "range\n"},
		{"2^64 + 5 across a refill", across(first + "5 ", "18446744073709551621", 10, "\n"),
		 {}, 1, "",
		 "mapgen: <stdin>:2:" + across_column(first, 10) +
			 ": integer \"18446744073709551621\" is outside the 32-bit "
		 "range\n"},
		{"2^64 + 5 at the end of the input", first + "5 18446744073709551621", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"18446744073709551621\" is outside the 32-bit "
		 "range\n"},
		// Leading zeros, more than 64 bits hold, count for nothing.
		{"leading zeros on a later line",
		 first + "000000000000000000005,-000000000000000000007\n", {}, 0, "2 1 2 5 -7 0",
		 ""},
		{"leading zeros on the first line",
		 "000000000000000000005,-000000000000000000007\n", {}, 0, "1 5 -7 0", ""},
		{"leading zeros across a refill",
		 across(first, "000000000000000000005", 12, ",-000000000000000000007\n"), {}, 0,
		 "2 1 2 5 -7 0", ""},
		{"leading zeros at the end of the input",
		 first + "000000000000000000005,-000000000000000000007", {}, 0, "2 1 2 5 -7 0", ""},
		{"leading zeros and one above on a later line",
		 first + "5,000000000000000000002147483648\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: integer \"000000000000000000002147483648\" is outside the "
		 "32-bit range; an unsigned 32-bit value is written as its two's complement: write "
		 "-2147483648\n"},
		// A second sign, a sign alone, and no output.
		{"two signs on a later line", first + "--5,7\n", {}, 1, "",
		 "mapgen: <stdin>:2:1: expected an integer, found \"--5\"\n"},
		{"two signs on the first line", "--5,7\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: expected an integer, found \"--5\"\n"},
		{"two signs across a refill", across(first, "--5", 1, ",7\n"), {}, 1, "",
		 "mapgen: <stdin>:2:" + across_column(first, 1) +
			 ": expected an integer, found \"--5\"\n"},
		{"two signs at the end of the input", first + "5,--5", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \"--5\"\n"},
		{"a plus and a minus on a later line", first + "5,+-5\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \"+-5\"\n"},
		{"a plus and a minus on the first line", "+-5,7\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: expected an integer, found \"+-5\"\n"},
		{"a plus and a minus across a refill", across(first + "5,", "+-5", 2, "\n"), {}, 1,
		 "",
		 "mapgen: <stdin>:2:" + across_column(first, 2) +
			 ": expected an integer, found \"+-5\"\n"},
		{"a plus and a minus at the end of the input", first + "5,+-5", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \"+-5\"\n"},
		{"a sign alone on a later line", first + "5,-\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \"-\"\n"},
		{"a sign alone before a blank", first + "+ 7\n", {}, 1, "",
		 "mapgen: <stdin>:2:1: expected an integer, found \"+\"\n"},
		{"a sign alone on the first line", "+,7\n", {}, 1, "",
		 "mapgen: <stdin>:1:1: expected an integer, found \"+\"\n"},
		{"a sign alone ending the block", across(first + "5,", "-", 1, "\n"), {}, 1, "",
		 "mapgen: <stdin>:2:" + across_column(first, 1) +
			 ": expected an integer, found \"-\"\n"},
		{"a sign alone at the end of the input", first + "5,+", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \"+\"\n"},
		{"no output after a comma on a later line", first + "5,\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: a table line holds a key and its output: found no output\n"},
		{"no output after a blank on a later line", first + "5 \n", {}, 1, "",
		 "mapgen: <stdin>:2:3: a table line holds a key and its output: found no output\n"},
		{"no output after a comma at the end of the input", first + "5,", {}, 1, "",
		 "mapgen: <stdin>:2:3: a table line holds a key and its output: found no output\n"},
		// Each separator, each way, and what separates nothing.
		{"every separator on later lines",
		 "1 2\n3\t4\n5,6\n7;8\n9 , 10\n11\t;\t12\n \t13 \t 14 \t\n", {}, 0,
		 "7 1 2 3 4 5 6 7 8 9 10 11 12 13 14 0", ""},
		{"a tab on the first line", "5\t7\n", {}, 0, "1 5 7 0", ""},
		{"a comma with blanks around on the first line", " 5 , 7 \n", {}, 0, "1 5 7 0", ""},
		{"a semicolon with tabs around at the end of the input", first + "5\t;\t7", {}, 0,
		 "2 1 2 5 7 0", ""},
		{"a comma ending the block", across(first + "5", ",", 1, "7\n"), {}, 0,
		 "2 1 2 5 7 0", ""},
		{"a semicolon ending the block", across(first + "5", ";", 1, " 7\n"), {}, 0,
		 "2 1 2 5 7 0", ""},
		{"a tab ending the block", across(first + "5", "\t", 1, "7\n"), {}, 0,
		 "2 1 2 5 7 0", ""},
		{"two commas on a later line", first + "5,,7\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \",\"\n"},
		{"a comma and a semicolon on a later line", first + "5,;7\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \";\"\n"},
		{"a dash between the numbers", first + "5-3\n", {}, 1, "",
		 "mapgen: <stdin>:2:1: expected an integer, found \"5-3\"\n"},
		{"a colon after a blank", first + "5 :7\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \":7\"\n"},
		// Line ends: CR LF, carriage returns before the line's end, and one
		// that ends no line.
		{"CR LF on a later line", "1,2\r\n5,7\r\n", {}, 0, "2 1 2 5 7 0", ""},
		{"CR LF on the first line", "5,7\r\n", {}, 0, "1 5 7 0", ""},
		{"carriage returns before a line's end", first + "5,7 \r\r\n", {}, 0, "2 1 2 5 7 0",
		 ""},
		{"carriage returns before a line's end on the first line", "5,7 \r\r\n", {}, 0,
		 "1 5 7 0", ""},
		{"a carriage return ending the block", across(first + "5,7", "\r", 1, "\n"), {}, 0,
		 "2 1 2 5 7 0", ""},
		{"a carriage return at the end of the input", first + "5,7\r", {}, 0, "2 1 2 5 7 0",
		 ""},
		{"blanks at the end of the input", first + "5,7 \t", {}, 0, "2 1 2 5 7 0", ""},
		{"a carriage return inside a later line", first + "5,7\r9\n", {}, 1, "",
		 "mapgen: <stdin>:2:5: a table line holds a key and its output: found \"9\" after "
		 "the output\n"},
		{"another control character before a later line's end", first + "5,7 \v\n", {}, 1, "",
		 "mapgen: <stdin>:2:5: a table line holds a key and its output: found \"\\x0b\" after "
		 "the output\n"},
		{"another control character ending the output", first + "5,7\v\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: expected an integer, found \"7\\x0b\"\n"},
		{"a carriage return before the separator", first + "5\r,7\n", {}, 1, "",
		 "mapgen: <stdin>:2:2: a table line holds a key and its output: found no output\n"},
		// Where a key lay, after blanks on a later line and on the first.
		{"a key that leaves 32 bits when shifted, after blanks",
		 first + " \t2147483647,0\n", {}, 1, "",
		 "mapgen: <stdin>:2:3: case 1, pair 2: key 2147483647 leaves the 32-bit range when "
		 "shifted by 1000; run with --fit for a right program\n"},
		{"the same on the first line", " 2147483647,0\n", {}, 1, "",
		 "mapgen: <stdin>:1:2: case 1, pair 1: key 2147483647 leaves the 32-bit range when "
		 "shifted by 1000; run with --fit for a right program\n"},
		{"the same across a refill", across(first, "2147483647", 4, ",0\n"), {}, 1, "",
		 "mapgen: <stdin>:2:" + across_column(first, 4) +
			 ": case 1, pair 2: key 2147483647 leaves the 32-bit range when shifted by "
			 "1000; run with --fit for a right program\n"},
		{"key 111 leaves 32 bits when shifted", numbered(110) + "2147483647,0\n", {}, 1, "",
		 "mapgen: <stdin>:111:1: case 1, pair 111: key 2147483647 leaves the 32-bit range "
		 "when shifted by 1000; run with --fit for a right program\n"},
		{"the same on a last line unended", numbered(110) + "2147483647,0", {}, 1, "",
		 "mapgen: <stdin>:111:1: case 1, pair 111: key 2147483647 leaves the 32-bit range "
		 "when shifted by 1000; run with --fit for a right program\n"},
		// The most pairs a table holds, and one more, the last line ended or
		// not.
		{"111 pairs without --fit", numbered(111), {}, 0, "", ""},
		{"111 pairs without --fit, the last line unended", unended(numbered(111)), {}, 0,
		 "", ""},
		{"112 pairs without --fit, the last line unended", unended(lines_112()), {}, 1, "",
		 "mapgen: <stdin>:112:1: pair 112 of the table: at most 111 pairs fit without "
		 "--fit: run with --fit for one program of up to 8254 pairs\n"},
		{"8254 pairs with --fit", numbered(8254), {"--fit"}, 0, "", ""},
		{"8254 pairs with --fit, the last line unended", unended(numbered(8254)),
		 {"--fit"}, 0, "", ""},
		{"8255 pairs with --fit", numbered(8255), {"--fit"}, 1, "",
		 "mapgen: <stdin>:8255:1: pair 8255 of the table: at most 8254 pairs fit with "
		 "--fit: split the table into tables of 8254 pairs or fewer\n"},
		{"8255 pairs with --fit, the last line unended", unended(numbered(8255)),
		 {"--fit"}, 1, "",
		 "mapgen: <stdin>:8255:1: pair 8255 of the table: at most 8254 pairs fit with "
		 "--fit: split the table into tables of 8254 pairs or fewer\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		// A copy, because --table must not reach c.args: the counted run further down uses those
		// options unchanged.
		std::vector<std::string> args = c.args;
		args.push_back("--table");
		Result r = run(c.input, args);
		// The plain reading is told of --fit and of no other option. It needs this to agree on how
		// many pairs a table may hold, as 112 pairs are taken with --fit and refused without.
		bool fit = std::find(args.begin(), args.end(), "--fit") != args.end();
		std::string want;
		int status = plain_table(c.input, &want, fit);
		// Compared for refused tables too, so anything written before an error counts as much as
		// the program of a good table.
		EXPECT_TRUE(same_text(r.out, want)) << "the plain reading";
		EXPECT_EQ(r.status, c.status);
		// The plain reading is not told about --check, so in that row it is expected to accept the
		// table with 0 where the tool ends with 3 for a wrong mapping.
		EXPECT_EQ(status, c.status == 3 ? 0 : c.status) << "the plain reading";
		EXPECT_EQ(r.err, c.err);
		if (!c.same_as.empty()) {
			// Without --table, same_as is read as a count, its pairs and the final 0. Only the
			// output of this run is compared, not its status or its message.
			std::vector<std::string> counted_args = c.args;
			Result as_counted = run(c.same_as, counted_args);
			EXPECT_TRUE(same_text(r.out, as_counted.out)) << "the counted form";
		}
		// The comparisons above show that the tool and the plain reading write the same text. This
		// step takes the program itself and the pairs read from the table, and expects
		// mapping_fault() to report nothing. Tables run without --fit do not get here, as a plain
		// program may map a key wrongly, which the --check row shows.
		if (fit && c.status == 0) {
			const auto read = table_pairs(c.input);
			// Stops before read is dereferenced if the table could not be read. ASSERT returns
			// from the whole test, so the rows after this one are not run either.
			ASSERT_TRUE(read);
			const Pairs pairs(read->begin(), read->end());
			auto progs = programs(r.out);
			// A table is one case, so even 8254 pairs make one program, and a table without pairs
			// makes none. ASSERT again, because progs[0] below needs the program to be there.
			ASSERT_EQ(progs.size(), pairs.empty() ? 0u : 1u);
			if (!pairs.empty()) {
				EXPECT_EQ(mapping_fault(progs[0], pairs), "");
			}
		}
	}
}

// Each random case is run on its own, in a fresh process per form, so nothing carries over from
// the case before it as it would within one stream. The tool is compared with itself: the counted
// run gives the expected status and output, with no plain reading involved.
TEST(Table, WritesWhatTheCountedFormWrites)
{
	// Random cases, each written as a table in random ways, with and
	// without --fit: the same program as the case in the counted form.
	std::mt19937 rng(47);
	// Refusals are wanted: without --fit, a key such as 2147483647 has to be refused in both
	// forms. random_stream() gives a case at most 111 pairs, the most that a table takes without
	// --fit, so the table's own limit does not make the two forms part. The fixed seed draws the
	// same cases on each run.
	Stream st = random_stream(rng, 60, true);
	int compared = 0;
	for (const Pairs &pairs : st.cases) {
		// A negative count is stored as a case without pairs. A table cannot state a count, so
		// there is no table form to compare.
		if (pairs.empty())
			continue;
		std::string table = table_of(pairs, rng);
		SCOPED_TRACE(case_line(pairs) + "\nas\n" + table);
		for (bool fit : {false, true}) {
			// --table comes before --fit here and after it in the Table test, so both orders are
			// used.
			std::vector<std::string> args = {"--table"};
			if (fit)
				args.push_back("--fit");
			Result r = run(table, args);
			Result want = run(counted(pairs), fit ? std::vector<std::string>{"--fit"}
							      : std::vector<std::string>{});
			EXPECT_EQ(r.status, want.status);
			if (want.status == 0) {
				EXPECT_TRUE(same_text(r.out, want.out)) << (fit ? "--fit" : "plain");
			}
			compared++;
		}
	}
	// Guards against a pass that compared next to nothing. Each case with pairs adds 2, refused or
	// not, so more than 50 takes at least 26 such cases from the 60 or more drawn.
	EXPECT_GT(compared, 50);
}

} // namespace
