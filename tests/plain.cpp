// The plain reading of mapgen: every step scans every slot, numbers are read
// and written by the C library, and a program is held whole until its case
// is known to be good. Nothing here is fast; everything is meant to be
// obviously right.
#include "plain.hpp"

#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace
{

bool is_space(int c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next integer of IN into *v: 1, or 0 at the end of the input, or -1 for
// a token that is not a decimal integer of 32 bits.
int next_int(FILE *in, int *v)
{
	int c;
	do
		c = getc(in);
	while (is_space(c));
	if (c == EOF)
		return 0;
	bool neg = c == '-';
	if (c == '-' || c == '+')
		c = getc(in);
	long long u = 0;
	int digits = 0;
	for (; c >= '0' && c <= '9'; c = getc(in), digits++)
		if ((u = u * 10 + (c - '0')) > 1LL << 32)
			u = 1LL << 32; // past any 32-bit value, and it stays there
	if (digits == 0 || (c != EOF && !is_space(c)))
		return -1;
	long long value = neg ? -u : u;
	if (value < INT_MIN || value > INT_MAX)
		return -1;
	*v = (int)value;
	return 1;
}

} // namespace

int plain(FILE *in, FILE *out)
{
	int n, a[111] = {}, b[111] = {}, mx = 0, indexx = 0;
	bool any = false;
	for (;;) {
		int got = next_int(in, &n);
		if (got == 0)
			return any; // a case without the final 0 is refused
		if (got < 0 || n > 111)
			return 1;
		if (n == 0)
			return 0;
		any = true;
		for (int i = 0; i < n; i++) {
			if (next_int(in, &a[i]) != 1 || next_int(in, &b[i]) != 1)
				return 1;
			if (a[i] > INT_MAX - 1000)
				return 1;
		}
		for (int i = 0; i < n; i++)
			a[i] += 1000;

		std::string program = "NUM 1000\nADD\n";
		for (int step = 0; step < n; step++) {
			mx = -1;
			for (int i = 0; i < n; i++)
				if (a[i] > mx) {
					mx = a[i];
					indexx = i;
				}
			long long diff = (long long)a[indexx] - b[indexx];
			if (diff < INT_MIN || diff > INT_MAX)
				return 1;
			program += "DUP\nNUM " + std::to_string(mx) + "\nDIV\nNUM " +
				   std::to_string(diff) + "\nMUL\nSUB\n";
			a[indexx] = b[indexx];
		}
		program += "END\n\n";
		fputs(program.c_str(), out);
	}
}

int plain(const std::string &input, std::string *out)
{
	FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
	char *buf = nullptr;
	size_t len = 0;
	FILE *mem = open_memstream(&buf, &len);
	if (!in || !mem)
		throw std::runtime_error("cannot open a stream in memory");
	int status = plain(in, mem);
	fclose(in);
	fclose(mem);
	out->assign(buf, len);
	free(buf);
	return status;
}

bool breaks_rule(const std::vector<std::pair<int, int>> &pairs, size_t j)
{
	if (pairs[j].first + 1000LL < 1 || pairs[j].second < 0)
		return true;
	for (auto [key, out] : pairs)
		if (key + 1000LL >= 1 && pairs[j].second >= key + 1000LL)
			return true;
	return false;
}
