// The plain reading of mapgen: every step scans every slot, numbers are read
// and written by the C library, and a program is held whole until its case
// is known to be good. Nothing here is fast; everything is meant to be
// obviously right.
#include "plain.hpp"
#include "machine.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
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

namespace
{

// "NUM V" and then OP.
std::string num(long long v, const char *op)
{
	return "NUM " + std::to_string(v) + "\n" + op + "\n";
}

// The fitted program of a case of KEYS and OUTS, if one fits; with OFFSET
// nearest 0 that leaves every output raised by it at 0 or more, then the
// key shift nearest 1000 that puts every shifted key above every raised
// output and within 32 bits.
std::optional<std::string> fitted(const std::vector<long long> &keys,
				  const std::vector<long long> &outs)
{
	long long klo = *std::min_element(keys.begin(), keys.end()),
		  khi = *std::max_element(keys.begin(), keys.end()),
		  olo = *std::min_element(outs.begin(), outs.end()),
		  ohi = *std::max_element(outs.begin(), outs.end());
	if ((khi - klo) + (ohi - olo) >= INT_MAX)
		return std::nullopt;
	long long c = 0;
	if (olo < 0)
		c = -olo;
	else if ((khi - klo) + ohi >= INT_MAX) // room for the keys only below the outputs
		c = INT_MAX - 1 - (khi - klo) - ohi;
	long long s = 1000;
	if (klo + s <= ohi + c)
		s = ohi + c + 1 - klo;
	if (khi + s > INT_MAX)
		s = INT_MAX - khi;
	std::string program;
	if (s > INT_MAX)
		program = num(INT_MIN, "SUB") + (s > 1LL << 31 ? num(s - (1LL << 31), "ADD") : "");
	else
		program = num(s, "ADD");
	std::vector<size_t> order(keys.size());
	for (size_t i = 0; i < order.size(); i++)
		order[i] = i;
	std::stable_sort(order.begin(), order.end(),
			 [&](size_t i, size_t j) { return keys[i] > keys[j]; });
	for (size_t i : order)
		program += "DUP\n" + num(keys[i] + s, "DIV") +
			   num(keys[i] + s - (outs[i] + c), "MUL") + "SUB\n";
	if (c > INT_MAX)
		program += num(INT_MIN, "ADD");
	else if (c != 0)
		program += num(c, "SUB");
	return program + "END\n\n";
}

} // namespace

int plain(FILE *in, FILE *out, bool fit)
{
	int n, a[111] = {}, b[111] = {}, mx = 0, indexx = 0;
	bool any = false, wrong = false;
	for (;;) {
		int got = next_int(in, &n);
		if (got == 0)
			return any; // a case without the final 0 is refused
		if (got < 0 || n > 111)
			return 1;
		if (n == 0)
			return wrong ? 3 : 0;
		any = true;
		bool refused = false;
		std::vector<long long> keys, outs;
		std::vector<std::pair<int, int>> pairs;
		for (int i = 0; i < n; i++) {
			if (next_int(in, &a[i]) != 1 || next_int(in, &b[i]) != 1)
				return 1;
			keys.push_back(a[i]);
			outs.push_back(b[i]);
			pairs.emplace_back(a[i], b[i]);
			if (a[i] > INT_MAX - 1000 && !fit)
				return 1;
			refused |= a[i] > INT_MAX - 1000;
		}
		for (int i = 0; i < n && !refused; i++)
			a[i] += 1000;

		int last = indexx;
		std::string program = "NUM 1000\nADD\n";
		for (int step = 0; step < n && !refused; step++) {
			mx = -1;
			for (int i = 0; i < n; i++)
				if (a[i] > mx) {
					mx = a[i];
					indexx = i;
				}
			long long diff = (long long)a[indexx] - b[indexx];
			if (diff < INT_MIN || diff > INT_MAX) {
				if (!fit)
					return 1;
				refused = true;
				break;
			}
			program += "DUP\nNUM " + std::to_string(mx) + "\nDIV\nNUM " +
				   std::to_string(diff) + "\nMUL\nSUB\n";
			a[indexx] = b[indexx];
		}
		program += "END\n\n";
		// --fit: the program stays where it maps every key of the case to
		// its first pair's output, as the tests' machine runs it.
		bool right = !refused && (!fit || mapping_fault(program, pairs).empty());
		if (fit && !right) {
			auto fitted_program = fitted(keys, outs);
			if (fitted_program) {
				program = *fitted_program;
			} else if (refused) {
				return 1;
			} else {
				wrong = true;
			}
			if (refused) {
				// Such a case leaves its slots as a right program does,
				// and the slot chosen last as it was.
				for (int i = 0; i < n; i++)
					a[i] = b[i];
				indexx = last;
			}
		}
		fputs(program.c_str(), out);
	}
}

int plain(const std::string &input, std::string *out, bool fit)
{
	FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
	char *buf = nullptr;
	size_t len = 0;
	FILE *mem = open_memstream(&buf, &len);
	if (!in || !mem)
		throw std::runtime_error("cannot open a stream in memory");
	int status = plain(in, mem, fit);
	fclose(in);
	fclose(mem);
	out->assign(buf, len);
	free(buf);
	return status;
}
