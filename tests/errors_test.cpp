// Input outside the format, and failing input or output: one diagnostic line,
// status 1, and every program before the fault kept whole.
#include "support.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// N lines of a key and its output, the keys from FIRST up.
std::string lines(int n, int first)
{
	std::string t;
	for (int i = 0; i < n; i++)
		t += std::to_string(first + i) + " " + std::to_string(i) + "\n";
	return t;
}

// TEXT on one line.
std::string one_line(std::string text)
{
	std::replace(text.begin(), text.end(), '\n', ' ');
	return text;
}

// The case "1 5 7" padded with blanks to LEN bytes.
std::string p57in(size_t len)
{
	return "1 5 7" + std::string(len - 5, ' ');
}

TEST(Errors, BadInput)
{
	using namespace std::string_literals;
	struct {
		const char *name;
		std::string input, out, err;
	} cases[] = {
		// Tokens that are not decimal integers.
		{"letters", "1 5 7\n2 x1 3", p57, "<stdin>:2:3: expected an integer, found \"x1\""},
		{"trailing garbage", "12x 5 7 0", "",
		 "<stdin>:1:1: expected an integer, found \"12x\""},
		{"two signs", "1 --3 4 0", "", "<stdin>:1:3: expected an integer, found \"--3\""},
		{"decimal point", "1 1.5 4 0", "",
		 "<stdin>:1:3: expected an integer, found \"1.5\""},
		{"sign alone", "1 5 +", "", "<stdin>:1:5: expected an integer, found \"+\""},
		{"hexadecimal", "0x10", "", "<stdin>:1:1: expected an integer, found \"0x10\""},
		{"NUL byte", "1 5 7 \0"s, p57, "<stdin>:1:7: expected an integer, found \"\\x00\""},
		{"non-ASCII",
		 "1\n\t\xc3\xa9"
		 "5",
		 "", "<stdin>:2:2: expected an integer, found \"\\xc3\\xa95\""},
		// A file saved with a byte order mark, and what the fuzzer found:
		// the same bytes after a blank, which the layout must not change.
		{"a UTF-8 byte order mark",
		 "\xef\xbb\xbf"
		 "1 5 7 0",
		 "",
		 "<stdin>:1:1: expected an integer, found \"\\xef\\xbb\\xbf1\", which starts with a "
		 "UTF-8 byte order mark: save the file without it"},
		{"the same after a blank",
		 " \xef\xbb\xbf"
		 "1\x15\xca\xca"
		 "112 1",
		 "",
		 "<stdin>:1:2: expected an integer, found \"\\xef\\xbb\\xbf1\\x15\\xca\\xca112\", which "
		 "starts with a UTF-8 byte order mark: save the file without it"},
		{"the same on a later line",
		 "1 5 7\n\xef\xbb\xbf"
		 "0",
		 p57,
		 "<stdin>:2:1: expected an integer, found \"\\xef\\xbb\\xbf0\", which starts with a "
		 "UTF-8 byte order mark: save the file without it"},
		// UTF-16, with a byte order mark or without, either byte first; and
		// a dash copied from a document in place of a minus sign.
		{"UTF-16, low byte first",
		 "\xff\xfe"
		 "1\0 \0"
		 "5\0"s,
		 "",
		 "<stdin>:1:1: expected an integer, found \"\\xff\\xfe1\\x00\", which looks like UTF-16 "
		 "text: save the file as ASCII"},
		{"UTF-16 without a byte order mark",
		 "1\0 \0"
		 "5\0"s,
		 "",
		 "<stdin>:1:1: expected an integer, found \"1\\x00\", which looks like UTF-16 text: save "
		 "the file as ASCII"},
		{"UTF-16, high byte first",
		 "\0"
		 "1\0 \0"
		 "5"s,
		 "",
		 "<stdin>:1:1: expected an integer, found \"\\x001\\x00\", which looks like UTF-16 text: "
		 "save the file as ASCII"},
		{"a minus sign copied from a document",
		 "1 5 7\n1 \xe2\x88\x92"
		 "996 3 0",
		 p57,
		 "<stdin>:2:3: expected an integer, found \"\\xe2\\x88\\x92996\", which starts with a "
		 "typographic dash: write - for a minus sign"},
		{"an en dash",
		 "1 \xe2\x80\x93"
		 "5 7 0",
		 "",
		 "<stdin>:1:3: expected an integer, found \"\\xe2\\x80\\x935\", which starts with a "
		 "typographic dash: write - for a minus sign"},
		{"the same bytes later in a token", "1 5 7\n0\xef\xbb\xbf", p57,
		 "<stdin>:2:1: expected an integer, found \"0\\xef\\xbb\\xbf\""},
		{"quotes and backslashes", "a\"b\\c", "",
		 "<stdin>:1:1: expected an integer, found \"a\\\"b\\\\c\""},
		{"long token cut short", "1 5 " + std::string(5000, 'x'), "",
		 "<stdin>:1:5: expected an integer, found \"" + std::string(32, 'x') + "\"..."},
		{"exactly 32 bytes", std::string(32, 'y'), "",
		 "<stdin>:1:1: expected an integer, found \"" + std::string(32, 'y') + "\""},
		{"CRLF counts bytes, not characters", "1\r\n 5 7\r\n\r\n?\r\n", p57,
		 "<stdin>:4:1: expected an integer, found \"?\""},
		// Integers outside 32 bits.
		{"one above", "2147483648", "",
		 "<stdin>:1:1: integer \"2147483648\" is outside the 32-bit range; an unsigned 32-bit "
		 "value is written as its two's complement: write -2147483648"},
		// A hash value printed unsigned: what to write instead.
		{"an unsigned 32-bit value", "1 5 3649609552 0", "",
		 "<stdin>:1:5: integer \"3649609552\" is outside the 32-bit range; an unsigned 32-bit "
		 "value is written as its two's complement: write -645357744"},
		{"the largest unsigned 32-bit value", "1 5 +4294967295 0", "",
		 "<stdin>:1:5: integer \"+4294967295\" is outside the 32-bit range; an unsigned "
		 "32-bit value is written as its two's complement: write -1"},
		{"past 32 bits unsigned", "1 5 4294967296 0", "",
		 "<stdin>:1:5: integer \"4294967296\" is outside the 32-bit range"},
		{"one below", "1 -2147483649 0", "",
		 "<stdin>:1:3: integer \"-2147483649\" is outside the 32-bit range"},
		{"many digits", "1 5 7 " + std::string(100000, '9'), p57,
		 "<stdin>:1:7: integer \"" + std::string(32, '9') +
			 "\"... is outside the 32-bit range"},
		{"leading zeros do not count", std::string(100000, '0') + "2147483648", "",
		 "<stdin>:1:1: integer \"" + std::string(32, '0') +
			 "\"... is outside the 32-bit range; an unsigned 32-bit value is written as "
			 "its two's complement: write -2147483648"},
		// Past 18 digits a 64-bit accumulator would wrap: 2^64 + 5 is not 5.
		{"19 digits", "1000000000000000000", "",
		 "<stdin>:1:1: integer \"1000000000000000000\" is outside the 32-bit range"},
		{"20 digits, 2^64 + 5", "1 5 18446744073709551621 0", "",
		 "<stdin>:1:5: integer \"18446744073709551621\" is outside the 32-bit range"},
		{"20 digits, 2^64, negative", "-18446744073709551616", "",
		 "<stdin>:1:1: integer \"-18446744073709551616\" is outside the 32-bit range"},
		{"2^128 + 1", "1 340282366920938463463374607431768211457 7 0", "",
		 "<stdin>:1:3: integer \"34028236692093846346337460743176\"... is outside the "
		 "32-bit range"},
		// The same bounds inside the buffer, where the reader takes a token
		// in one pass (the first token of the input comes before any
		// refill, and one at the end of the input meets the buffer's end:
		// both are read byte by byte), and read byte by byte: at the start
		// of the input, across a refill, and at the end of the input.
		{"one above, inside the buffer", "1 5 2147483648 0", "",
		 "<stdin>:1:5: integer \"2147483648\" is outside the 32-bit range; an unsigned 32-bit "
		 "value is written as its two's complement: write -2147483648"},
		{"one above, across a refill", across("1 5", "2147483648", 4, " 0"), "",
		 "<stdin>:1:" + across_column("1 5", 4) +
			 ": integer \"2147483648\" is outside the 32-bit range; an unsigned 32-bit "
			 "value is written as its two's complement: write -2147483648"},
		{"one above, at the end of the input", "1 5 2147483648", "",
		 "<stdin>:1:5: integer \"2147483648\" is outside the 32-bit range; an unsigned 32-bit "
		 "value is written as its two's complement: write -2147483648"},
		{"one below, at the start of the input", "-2147483649 0", "",
		 "<stdin>:1:1: integer \"-2147483649\" is outside the 32-bit range"},
		{"one below, across a refill after its sign", across("1", "-2147483649", 1, " 0"),
		 "",
		 "<stdin>:1:" + across_column("1", 1) +
			 ": integer \"-2147483649\" is outside the 32-bit range"},
		{"one below, at the end of the input", "1 5 -2147483649", "",
		 "<stdin>:1:5: integer \"-2147483649\" is outside the 32-bit range"},
		{"the largest unsigned 32-bit value, at the start of the input", "4294967295 0", "",
		 "<stdin>:1:1: integer \"4294967295\" is outside the 32-bit range; an unsigned 32-bit "
		 "value is written as its two's complement: write -1"},
		{"the same across a refill", across("1 5", "4294967295", 9, " 0"), "",
		 "<stdin>:1:" + across_column("1 5", 9) +
			 ": integer \"4294967295\" is outside the 32-bit range; an unsigned 32-bit "
			 "value is written as its two's complement: write -1"},
		{"the same at the end of the input", "1 5 4294967295", "",
		 "<stdin>:1:5: integer \"4294967295\" is outside the 32-bit range; an unsigned 32-bit "
		 "value is written as its two's complement: write -1"},
		{"its negative is no unsigned value", "1 5 -4294967295 0", "",
		 "<stdin>:1:5: integer \"-4294967295\" is outside the 32-bit range"},
		{"past 32 bits unsigned, at the start of the input", "4294967296 0", "",
		 "<stdin>:1:1: integer \"4294967296\" is outside the 32-bit range"},
		{"the same across a refill", across("1 5", "4294967296", 9, " 0"), "",
		 "<stdin>:1:" + across_column("1 5", 9) +
			 ": integer \"4294967296\" is outside the 32-bit range"},
		{"the same at the end of the input", "1 5 4294967296", "",
		 "<stdin>:1:5: integer \"4294967296\" is outside the 32-bit range"},
		{"11 digits", "1 5 21474836470 0", "",
		 "<stdin>:1:5: integer \"21474836470\" is outside the 32-bit range"},
		{"20 digits, 2^64 + 5, across a refill",
		 across("1 5", "18446744073709551621", 10, " 0"), "",
		 "<stdin>:1:" + across_column("1 5", 10) +
			 ": integer \"18446744073709551621\" is outside the 32-bit range"},
		{"20 digits, 2^64 + 5, at the end of the input", "1 5 18446744073709551621", "",
		 "<stdin>:1:5: integer \"18446744073709551621\" is outside the 32-bit range"},
		{"leading zeros do not count, inside the buffer",
		 "1 5 000000000000000000002147483648 0", "",
		 "<stdin>:1:5: integer \"000000000000000000002147483648\" is outside the 32-bit "
		 "range; an unsigned 32-bit value is written as its two's complement: write "
		 "-2147483648"},
		{"leading zeros do not count, at the end of the input",
		 "1 5 -000000000000000000002147483649", "",
		 "<stdin>:1:5: integer \"-000000000000000000002147483649\" is outside the 32-bit "
		 "range"},
		// The largest and the smallest integers, read at the end of the
		// input: the input then ends without its 0.
		{"2147483647 at the end of the input", "1 5 2147483647",
		 head + step(1005, 1005 - 2147483647LL) + tail,
		 "<stdin>:1:15: input ends after case 1 without a count of 0"},
		{"-2147483648 at the end of the input", "1 5 7 -2147483648", p57 + head + tail,
		 "<stdin>:1:18: input ends after case 2 without a count of 0"},
		// A second sign, and a sign alone, each way.
		{"a plus and a minus", "1 +-5 4 0", "",
		 "<stdin>:1:3: expected an integer, found \"+-5\""},
		{"two signs at the start of the input", "--5 1 2 0", "",
		 "<stdin>:1:1: expected an integer, found \"--5\""},
		{"a plus and a minus at the start of the input", "+-5 1 2 0", "",
		 "<stdin>:1:1: expected an integer, found \"+-5\""},
		{"two signs across a refill", across("1", "--5", 1, " 4 0"), "",
		 "<stdin>:1:" + across_column("1", 1) + ": expected an integer, found \"--5\""},
		{"a plus and a minus across a refill", across("1", "+-5", 2, " 4 0"), "",
		 "<stdin>:1:" + across_column("1", 2) + ": expected an integer, found \"+-5\""},
		{"two signs at the end of the input", "1 5 --5", "",
		 "<stdin>:1:5: expected an integer, found \"--5\""},
		{"a plus alone, inside the buffer", "1 5 + 7 0", "",
		 "<stdin>:1:5: expected an integer, found \"+\""},
		{"a minus alone, inside the buffer", "1 - 5 7 0", "",
		 "<stdin>:1:3: expected an integer, found \"-\""},
		{"a minus alone at the start of the input", "- 1 5 7 0", "",
		 "<stdin>:1:1: expected an integer, found \"-\""},
		{"a minus alone ending the block", across("1 5", "-", 1, " 7 0"), "",
		 "<stdin>:1:" + across_column("1 5", 1) + ": expected an integer, found \"-\""},
		// Bytes next to the digits, which end no number.
		{"a time of day", "1 5 12:30 0", "",
		 "<stdin>:1:5: expected an integer, found \"12:30\""},
		{"a fraction", "1 5 1/2 0", "", "<stdin>:1:5: expected an integer, found \"1/2\""},
		{"a NUL byte after the digits", "1 5 7\0 0"s, "",
		 "<stdin>:1:5: expected an integer, found \"7\\x00\", which looks like UTF-16 text: "
		 "save the file as ASCII"},
		// Numbers joined by a comma or a semicolon, as a CSV file has them.
		{"a comma", "1 5 7\n200,2\n", p57,
		 "<stdin>:2:1: expected an integer, found \"200,2\", which holds a comma: for a "
		 "table of key,output lines, run with --table; else separate the numbers with "
		 "blanks"},
		{"a semicolon", "1;5;7", "",
		 "<stdin>:1:1: expected an integer, found \"1;5;7\", which holds a semicolon: for a "
		 "table of key;output lines, run with --table; else separate the numbers with "
		 "blanks"},
		{"a CSV file's header", "id,category\n101,3\n", "",
		 "<stdin>:1:1: expected an integer, found \"id,category\", which holds a comma: for "
		 "a table of key,output lines, run with --table; else separate the numbers with "
		 "blanks"},
		// Thousands separators: the number to write.
		{"a thousands separator", "1 5 1,000 0", "",
		 "<stdin>:1:5: expected an integer, found \"1,000\", which looks like thousands "
		 "separators: write 1000"},
		{"thousands separators and a sign", "1 5 -12,345,678 0", "",
		 "<stdin>:1:5: expected an integer, found \"-12,345,678\", which looks like "
		 "thousands separators: write -12345678"},
		{"a comma, not between groups of three", "1 5 1234,567 0", "",
		 "<stdin>:1:5: expected an integer, found \"1234,567\", which holds a comma: for a "
		 "table of key,output lines, run with --table; else separate the numbers with "
		 "blanks"},
		// Counts above the table. Followed by the pairs they count: a case
		// too long.
		{"112 pairs", "1 5 7\n\n112 " + lines(112, 1), p57,
		 "<stdin>:3:1: case 2 has 112 pairs; at most 111 fit without --fit: run with --fit "
		 "for one program of up to 8254 pairs; if 112 is not a count, case 1's count at 1:1 "
		 "is too small or case 2's count is missing"},
		{"112 pairs on the count's line", one_line("112 " + lines(112, 1)), "",
		 "<stdin>:1:1: case 1 has 112 pairs; at most 111 fit without --fit: run with --fit "
		 "for one program of up to 8254 pairs; if 112 is not a count, case 1's count is "
		 "missing"},
		{"8254 pairs", "8254\n" + lines(8254, 1), "",
		 "<stdin>:1:1: case 1 has 8254 pairs; at most 111 fit without --fit: run with --fit "
		 "for one program of up to 8254 pairs; if 8254 is not a count, case 1's count is "
		 "missing"},
		{"8255 pairs", "8255\n" + lines(8255, 1), "",
		 "<stdin>:1:1: case 1 has 8255 pairs; at most 111 fit without --fit and 8254 with "
		 "it: split a case that long into cases of 8254 pairs or fewer and run with --fit; "
		 "if 8255 is not a count, case 1's count is missing"},
		// Not followed by them: a number taken for a count where one is
		// missing or one before it is too small.
		{"a count too small, then a count", "1 5 7\n\n112 1 1", p57,
		 "<stdin>:3:1: case 1's count at 1:1 is too small or case 2's count is missing: 112, "
		 "taken for a count, is followed by 2 integers, not 112 pairs"},
		{"a count too small, then a key", "1 5 7\n2 5 7 3 1 503 9 0",
		 p57 + head + step(1005, 998) + step(1003, 1002) + tail,
		 "<stdin>:2:11: case 2's count at 2:1 is too small or case 3's count is missing: 503, "
		 "taken for a count, is followed by 2 integers, not 503 pairs"},
		{"a count missing, one pair short", "8254\n" + lines(8253, 1) + "1\n", "",
		 "<stdin>:1:1: case 1's count is missing: 8254, taken for a count, is followed by "
		 "16507 integers, not 8254 pairs"},
		{"largest count", "2147483647", "",
		 "<stdin>:1:1: case 1's count is missing: 2147483647, taken for a count, is followed "
		 "by 0 integers, not 2147483647 pairs"},
		{"a count missing, up to a token that is no integer", "500 1 2\n3 4 x 5", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 4 "
		 "integers, not 500 pairs"},
		// Read on with the reader's own scanner: the integers up to the
		// first token that is none, the bounds of 32 bits, signs and
		// leading zeros as the reader has them.
		{"a count missing, up to one above", "500 1 2\n3 2147483647 2147483648 5", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 4 "
		 "integers, not 500 pairs"},
		{"a count missing, up to one below", "500 -2147483648 2\n-2147483649 5", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 2 "
		 "integers, not 500 pairs"},
		{"a count missing, up to 2^64 + 5", "500 1 2 18446744073709551621 3", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 2 "
		 "integers, not 500 pairs"},
		{"a count missing, leading zeros",
		 "500 000000000000000000001 -000000000000000000002 x", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 2 "
		 "integers, not 500 pairs"},
		{"a count missing, up to two signs", "500 1 2 --5 3", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 2 "
		 "integers, not 500 pairs"},
		{"a count missing, up to a plus and a minus", "500 1 2 +-5 3", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 2 "
		 "integers, not 500 pairs"},
		{"a count missing, up to a sign alone", "500 1 2 - 3", "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 2 "
		 "integers, not 500 pairs"},
		{"a count missing, up to a NUL byte after the digits", "500 1 2\0 3"s, "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 1 "
		 "integer, not 500 pairs"},
		{"a count missing, the largest integer across a refill",
		 across("500 1 2", "2147483647", 5, " 5"), "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 4 "
		 "integers, not 500 pairs"},
		{"a count missing, up to one above across a refill",
		 across("500 1 2", "2147483648", 5, " 5"), "",
		 "<stdin>:1:1: case 1's count is missing: 500, taken for a count, is followed by 2 "
		 "integers, not 500 pairs"},
		// The first number of an input whose lines hold two each: a table.
		{"a table", "439563 3\n439570 1\n\n5 2\n", "",
		 "<stdin>:1:1: the input looks like a table of 3 lines of a key and its output, not "
		 "a case of 439563 pairs: run with --table"},
		{"a table with CR LF and no last line's end", "200 1\r\n2 3", "",
		 "<stdin>:1:1: the input looks like a table of 2 lines of a key and its output, not "
		 "a case of 200 pairs: run with --table"},
		{"a table of 112 lines", lines(112, 1000), "",
		 "<stdin>:1:1: the input looks like a table of 112 lines of a key and its output, "
		 "not a case of 1000 pairs: run with --fit --table"},
		{"a table of 8255 lines", lines(8255, 9000), "",
		 "<stdin>:1:1: the input looks like a table of 8255 lines of a key and its output, "
		 "not a case of 9000 pairs: split it into tables of 8254 lines or fewer and run "
		 "with --fit --table"},
		{"a table of 111 lines", lines(111, 1000), "",
		 "<stdin>:1:1: the input looks like a table of 111 lines of a key and its output, "
		 "not a case of 1000 pairs: run with --table"},
		{"a table of 8254 lines", lines(8254, 9000), "",
		 "<stdin>:1:1: the input looks like a table of 8254 lines of a key and its output, "
		 "not a case of 9000 pairs: run with --fit --table"},
		{"a table whose last output is the largest integer",
		 "439563 3\n439570 2147483647\n", "",
		 "<stdin>:1:1: the input looks like a table of 2 lines of a key and its output, not "
		 "a case of 439563 pairs: run with --table"},
		{"a table up to one above", "439563 3\n439570 2147483648\n", "",
		 "<stdin>:1:1: case 1's count is missing: 439563, taken for a count, is followed by "
		 "2 integers, not 439563 pairs"},
		{"a table with its final 0", "439563 3\n439570 1\n0\n", "",
		 "<stdin>:1:1: case 1's count is missing: 439563, taken for a count, is followed by "
		 "4 integers, not 439563 pairs"},
		{"a table after a case", "1 5 7\n439563 3\n439570 1\n", p57,
		 "<stdin>:2:1: case 1's count at 1:1 is too small or case 2's count is missing: "
		 "439563, taken for a count, is followed by 3 integers, not 439563 pairs"},
		{"three numbers on a line", "439563 3\n439570 1 2\n", "",
		 "<stdin>:1:1: case 1's count is missing: 439563, taken for a count, is followed by "
		 "4 integers, not 439563 pairs"},
		// Values that leave 32 bits in the arithmetic.
		{"key at the top", "1 2147483647 0 0", "",
		 "<stdin>:1:3: case 1, pair 1: key 2147483647 leaves the 32-bit range when shifted "
		 "by 1000; run with --fit for a right program"},
		// The place of the last key a case may hold, read in one pass and at
		// the end of the input.
		{"key 111 at the top", "111\n" + lines(110, 1) + "2147483647 0\n0\n", "",
		 "<stdin>:112:1: case 1, pair 111: key 2147483647 leaves the 32-bit range when "
		 "shifted by 1000; run with --fit for a right program"},
		{"key 111 at the top, at the end of the input",
		 "111\n" + lines(110, 1) + "2147483647", "",
		 "<stdin>:112:1: case 1, pair 111: key 2147483647 leaves the 32-bit range when "
		 "shifted by 1000; run with --fit for a right program"},
		{"multiplier one past the top", "1 2147482647 -1 0", "",
		 "<stdin>:1:3: case 1, pair 1: shifted key 2147483647 minus output -1 leaves the "
		 "32-bit range; run with --fit for a right program"},
		{"output at the bottom", "1 0 -2147483648 0", "",
		 "<stdin>:1:3: case 1, pair 1: shifted key 1000 minus output -2147483648 leaves the "
		 "32-bit range; run with --fit for a right program"},
		{"key shifted past the top", "1 5 7 1 2147482648 0 0", p57,
		 "<stdin>:1:9: case 2, pair 1: key 2147482648 leaves the 32-bit range when shifted "
		 "by 1000; run with --fit for a right program"},
		{"multiplier below the bottom, on the slot chosen last",
		 "1 5 7\n1 -1002 2147483647 0", p57,
		 "<stdin>:2:3: case 2, pair 1: shifted key -2 minus output 2147483647 leaves the "
		 "32-bit range; run with --fit for a right program"},
		// More empty lines than a byte could count.
		{"after 300 empty lines", "1 5 7" + std::string(300, '\n') + "x", p57,
		 "<stdin>:301:1: expected an integer, found \"x\""},
		// A multiplier is reported at its key, also when the output
		// comes on a later line, read the long way.
		{"multiplier below the bottom, the output on the next line",
		 "1 -1002\n000000000000000000002147483647 0", "",
		 "<stdin>:1:3: case 1, pair 1: shifted key -2 minus output 2147483647 leaves the "
		 "32-bit range; run with --fit for a right program"},
		{"the same, the key with leading zeros",
		 "1\n\n -0000000000000000000001002\n2147483647 0", "",
		 "<stdin>:3:2: case 1, pair 1: shifted key -2 minus output 2147483647 leaves the "
		 "32-bit range; run with --fit for a right program"},
		{"at the third step: nothing of the case is written",
		 "1 5 7 3 5 -1 6 -1\n -1000 -2147483648 0", p57,
		 "<stdin>:2:2: case 2, pair 3: shifted key 0 minus output -2147483648 leaves the "
		 "32-bit range; run with --fit for a right program"},
		// Input that ends too soon.
		{"inside a pair", "1 5", "",
		 "<stdin>:1:4: input ends inside case 1: pair 1 has a key but no output; case 1's "
		 "count at 1:1 may be too large"},
		// The position of an early end is just past the last token, never
		// on a line the input does not have.
		{"between pairs", "1 5 7 2 5 7\n", p57,
		 "<stdin>:1:12: input ends inside case 2: expected 2 pairs, found 1; case 2's count "
		 "at 1:7 may be too large"},
		{"before the one pair", "1", "",
		 "<stdin>:1:2: input ends inside case 1: expected 1 pair, found 0; case 1's count at "
		 "1:1 may be too large"},
		{"between pairs, on the second line", "1 5 7\n3 1 2 4\n", p57,
		 "<stdin>:2:8: input ends inside case 2: pair 2 has a key but no output; case 2's "
		 "count at 2:1 may be too large"},
		// A count too large: the final 0 is read as a key.
		{"a count too large", "13\n1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n9 9\n10 10\n0\n",
		 "",
		 "<stdin>:12:2: input ends inside case 1: pair 11 has a key but no output; case 1's "
		 "count at 1:1 may be too large"},
		{"no terminating 0", "1 5 7", p57,
		 "<stdin>:1:6: input ends after case 1 without a count of 0"},
		{"no terminating 0, then blank lines", "1 5 7\n\n \r\n\t", p57,
		 "<stdin>:1:6: input ends after case 1 without a count of 0"},
		{"after a negative count", "-3 ", "NUM 1000\nADD\nEND\n\n",
		 "<stdin>:1:3: input ends after case 1 without a count of 0"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Result r = run(c.input);
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, "mapgen: " + c.err + "\n");
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(model(c.input), std::nullopt) << "the plain reading takes it";
	}
}

TEST(Errors, EarlierProgramsAreKeptWhole)
{
	// Far more input and output than any buffer holds before the fault.
	std::string input, want;
	for (int i = 0; i < 30000; i++) {
		input += "1 5 7\n";
		want += p57;
	}
	Result r = run(input + "2 5 7 8 x");
	EXPECT_EQ(r.status, 1);
	EXPECT_TRUE(same_text(r.out, want));
	EXPECT_EQ(r.err, "mapgen: <stdin>:30001:9: expected an integer, found \"x\"\n");
}

TEST(Errors, TokensAcrossInputBlocks)
{
	// A bad token at every offset near the end of the first input block
	// (the small-buffer build crosses 7-byte blocks everywhere).
	for (size_t at = input_block - 4; at <= input_block + 2; at++) {
		SCOPED_TRACE(at);
		std::string input = "1 5 7" + std::string(at - 5, ' ') + "123x567 9";
		Result r = run(input);
		EXPECT_EQ(r.err, "mapgen: <stdin>:1:" + std::to_string(at + 1) +
					 ": expected an integer, found \"123x567\"\n");
		EXPECT_EQ(r.out, p57);
	}
}

TEST(Errors, PositionsAtInputBlockBoundaries)
{
	// Tokens and newlines on either side of the end of the first input block.
	const std::string bad = "1?" + std::string(40, 'z'); // 42 bytes, cut at 32
	const std::string echo = "\"1?" + std::string(30, 'z') + "\"...";
	for (size_t at = input_block - 3; at <= input_block + 1; at++) {
		SCOPED_TRACE("at " + std::to_string(at));
		// A newline as the byte at AT, then a bad token.
		std::string nl = p57in(at) + "\n" + "  " + bad;
		Result r = run(nl);
		EXPECT_EQ(r.err, "mapgen: <stdin>:2:3: expected an integer, found " + echo + "\n");
		// A bad token that starts at AT, after a newline at 6.
		std::string starts = "1 5 7 \n" + std::string(at - 7, ' ') + bad;
		r = run(starts);
		EXPECT_EQ(r.err, "mapgen: <stdin>:2:" + std::to_string(at - 6) +
					 ": expected an integer, found " + echo + "\n");
		// A long bad token that crosses the block end.
		std::string crosses = "1 5 7\n" + std::string(at - 26, ' ') + bad;
		r = run(crosses);
		EXPECT_EQ(r.err, "mapgen: <stdin>:2:" + std::to_string(at - 25) +
					 ": expected an integer, found " + echo + "\n");
		// The key of a pair whose first step overflows ends just
		// before AT, and a newline comes before its output.
		std::string key = "1 5 7\n" + std::string(at - 13, ' ') + "1 -1002";
		r = run(key + "\n2147483647 0");
		EXPECT_EQ(r.err, "mapgen: <stdin>:2:" + std::to_string(at - 10) +
					 ": case 2, pair 1: shifted key -2 minus output "
					 "2147483647 leaves the 32-bit range; run with --fit for a "
					 "right program\n");
		// The input ends after a token that starts at AT, then
		// newlines.
		std::string ends = p57in(at - 2) + "\n -1" + "\n\n\n";
		r = run(ends);
		EXPECT_EQ(r.err, "mapgen: <stdin>:2:4: input ends after case 2 without a "
				 "count of 0\n");
	}
}

TEST(Errors, FailingOutput)
{
	int in = memfile("1 5 7 0"), err = memfile("");
	int full = open("/dev/full", O_WRONLY);
	ASSERT_GE(full, 0);
	EXPECT_EQ(run_fds(in, full, err), 1);
	EXPECT_EQ(slurp(err), "mapgen: write error: No space left on device\n");
	close(full);

	// A closed standard output fails once there is something to write...
	lseek(in, 0, SEEK_SET);
	close(err);
	err = memfile("");
	EXPECT_EQ(run_fds(in, -1, err), 1);
	EXPECT_EQ(slurp(err), "mapgen: write error: Bad file descriptor\n");
	// ...and not before.
	int zero = memfile("0"), err2 = memfile("");
	EXPECT_EQ(run_fds(zero, -1, err2), 0);
	EXPECT_EQ(slurp(err2), "");

	// A reader that went away: no success is reported.
	int pfd[2];
	ASSERT_EQ(pipe(pfd), 0);
	close(pfd[0]);
	lseek(in, 0, SEEK_SET);
	EXPECT_NE(run_fds(in, pfd[1], err2), 0);
	close(pfd[1]);
	for (int fd : {in, err, zero, err2})
		close(fd);
}

TEST(Errors, FailingSystemCalls)
{
	if (!refusals_work())
		GTEST_SKIP() << "system calls cannot be refused under an emulator";
	struct {
		const char *name;
		Refusal refuse;
		const char *input;
		int status;
		std::string out, err;
	} cases[] = {
		// The last write is only known to have landed when close says so.
		{"close of standard output",
		 {SYS_close, 0, 1, EIO},
		 "1 5 7 0",
		 1,
		 p57,
		 "mapgen: write error: Input/output error\n"},
		{"giving back the rest of the input",
		 {SYS_lseek, 0, 0, EIO},
		 "1 5 7 0 rest",
		 1,
		 p57,
		 "mapgen: seek error: Input/output error\n"},
		// As fstat fails on a 32-bit build without 64-bit offsets: the
		// tool cannot tell whether the rest is there to give back.
		{"learning what the input is",
		 {SYS_newfstatat, 0, 0, EOVERFLOW},
		 "1 5 7 0 rest",
		 1,
		 p57,
		 "mapgen: seek error: Value too large for defined data type\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		int in = memfile(c.input), out = memfile(""), err = memfile("");
		EXPECT_EQ(run_fds(in, out, err, {}, {c.refuse}), c.status);
		EXPECT_EQ(slurp(out), c.out);
		EXPECT_EQ(slurp(err), c.err);
		for (int fd : {in, out, err})
			close(fd);
	}
}

TEST(Errors, FailingInput)
{
	struct {
		const char *name;
		int fd;
		const char *err;
	} cases[] = {
		{"a directory", open(".", O_RDONLY | O_DIRECTORY),
		 "mapgen: read error: Is a directory\n"},
		{"closed", -1, "mapgen: read error: Bad file descriptor\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		int out = memfile(""), err = memfile("");
		EXPECT_EQ(run_fds(c.fd, out, err), 1);
		EXPECT_EQ(slurp(out), "");
		EXPECT_EQ(slurp(err), c.err);
		close(out);
		close(err);
		if (c.fd >= 0)
			close(c.fd);
	}
}

} // namespace
