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
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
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

// A step that divides by D and multiplies by M.
std::string step(long long d, long long m)
{
	return "DUP\n" + num(d, "DIV") + num(m, "MUL") + "SUB\n";
}

// A prologue that adds S, from 0 to 2^32 - 1: one NUM where it can hold it,
// else 2^31 as the negation of INT_MIN, then the rest.
std::string shift(long long s)
{
	if (s > INT_MAX)
		return num(INT_MIN, "SUB") + (s > 1LL << 31 ? num(s - (1LL << 31), "ADD") : "");
	return num(s, "ADD");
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
	std::string program = shift(s);
	std::vector<size_t> order(keys.size());
	for (size_t i = 0; i < order.size(); i++)
		order[i] = i;
	std::stable_sort(order.begin(), order.end(),
			 [&](size_t i, size_t j) { return keys[i] > keys[j]; });
	for (size_t i : order)
		program += step(keys[i] + s, keys[i] + s - (outs[i] + c));
	if (c > INT_MAX)
		program += num(INT_MIN, "ADD");
	else if (c != 0)
		program += num(c, "SUB");
	return program + "END\n\n";
}

long long lines(const std::string &text)
{
	return std::count(text.begin(), text.end(), '\n');
}

// The decoder of a general program, for the outputs OUTS, laid out below W:
// its text, and where it parks each output; nullopt where there is no room.
struct Decoder {
	std::string text;
	std::map<long long, long long> parked;
};
std::optional<Decoder> decoder(const std::set<long long> &outs, long long w)
{
	std::vector<long long> o(outs.begin(), outs.end());
	size_t m = o.size();
	std::vector<size_t> gaps(m - 1); // widest first, the lower first among equals
	for (size_t j = 0; j + 1 < m; j++)
		gaps[j] = j;
	std::stable_sort(gaps.begin(), gaps.end(),
			 [&](size_t i, size_t j) { return o[i + 1] - o[i] > o[j + 1] - o[j]; });
	auto high = [](long long v) { return v >= 2; };
	auto low = [](long long v) { return v <= -3; };
	for (size_t k = 0; k < m; k++) {
		std::set<size_t> squeezed(gaps.begin(), gaps.begin() + (long)k);
		// Middle outputs stay; high ones are placed upwards from 2, low ones
		// downwards from -3.
		std::vector<long long> at(o);
		for (size_t i = 1; i < m; i++)
			if (high(o[i]) && squeezed.count(i - 1))
				at[i] = high(o[i - 1]) ? at[i - 1] + 1 : 2;
			else if (high(o[i]) && high(o[i - 1]))
				at[i] = at[i - 1] + o[i] - o[i - 1];
		for (size_t i = m - 1; i-- > 0;)
			if (low(o[i]) && squeezed.count(i))
				at[i] = low(o[i + 1]) ? at[i + 1] - 1 : -3;
			else if (low(o[i]) && low(o[i + 1]))
				at[i] = at[i + 1] - (o[i + 1] - o[i]);
		if (at[m - 1] - at[0] >= w)
			continue;
		Decoder d;
		for (size_t i = 0; i < m; i++)
			d.parked[o[i]] = at[i] - at[0];
		if (at[0] != 0)
			d.text += num(at[0], "ADD");
		// A test of ten lines: where the value v is at least T (or, with
		// SUB, at most T), it adds (or takes off) BY.
		auto test = [&](long long t, long long by, const char *op) {
			long long q = ((1LL << 31) + std::llabs(t) - 1) / std::llabs(t);
			if (by > 0)
				d.text += "DUP\n" + num(t, "DIV") + num(q, "ADD") +
					  num(q + 1, "DIV") + num(by, "MUL") + op + "\n";
		};
		auto lacks = [&](size_t i) { return high(o[i]) ? o[i] - at[i] : 0; };
		auto over = [&](size_t i) { return low(o[i]) ? at[i] - o[i] : 0; };
		for (size_t j = m - 1; j-- > 0;)
			if (squeezed.count(j) && high(o[j + 1]))
				test(at[j + 1], lacks(j + 1) - lacks(j), "ADD");
		for (size_t j = 0; j + 1 < m; j++)
			if (squeezed.count(j) && low(o[j]))
				test(at[j], over(j) - over(j + 1), "SUB");
		return d;
	}
	return std::nullopt;
}

bool is_prime(long long p)
{
	for (long long f = 2; f * f <= p; f++)
		if (p % f == 0)
			return false;
	return true;
}

// The general program of a case of PAIRS pairs whose keys map to FIRST,
// each key to the output of its first pair: labels, a peel and a decoder;
// of the two stages of labels, the one whose program is shorter, the shift
// stage on a tie.
std::string general(const std::map<long long, long long> &first, long long pairs)
{
	std::set<long long> outs;
	for (auto [k, o] : first)
		outs.insert(o);
	if (outs.size() == 1)
		return num(0, "MUL") + (*outs.begin() ? num(*outs.begin(), "ADD") : "") + "END\n\n";
	// A peel of LABELS, each with its output, largest first, for decoder D.
	auto peel = [](const std::map<long long, long long, std::greater<>> &labels,
		       const Decoder &d) {
		std::string text;
		for (auto [l, o] : labels)
			text += step(l, l - d.parked.at(o));
		return text;
	};

	// The residue stage: the first prime that parts the keys with other
	// outputs and leaves room (below), from 65537, or for a case longer
	// than 111 pairs from 8 n^2, up to 2^31 / 3 and then from 65537 on.
	const long long two31 = 1LL << 31;
	auto ceil_div = [](long long a, long long b) { return (a + b - 1) / b; };
	// D, the least integer above P with P * ceil(2^31 / D) <= 2^31, that is
	// with ceil(2^31 / D) <= floor(2^31 / P); and the addend K, which must
	// leave f + K, from 0 to 2K, within 32 bits.
	auto divisor = [&](long long p) { return std::max(p + 1, ceil_div(two31, two31 / p)); };
	auto addend = [&](long long p) {
		long long d = divisor(p);
		return (d - p) * ceil_div(two31, d) + d - 1;
	};
	long long p = pairs > 111 ? std::max(65537LL, 8 * pairs * pairs) : 65537;
	for (;; p = p == two31 / 3 ? 65537 : p + 1) {
		if (2 * addend(p) > INT_MAX || !is_prime(p))
			continue;
		std::map<long long, long long> by_residue;
		bool clash = false;
		for (auto [k, o] : first) {
			auto [it, fresh] = by_residue.emplace(((k % p) + p) % p, o);
			clash |= !fresh && it->second != o;
		}
		if (!clash)
			break;
	}
	long long d = divisor(p), k = addend(p);
	std::map<long long, long long, std::greater<>> labels;
	for (auto [key, o] : first)
		labels[two31 - p + (((key % p) + p) % p + k) % p] = o;
	auto dec = *decoder(outs, labels.rbegin()->first);
	std::string program = step(d, p) + num(k, "ADD") + step(p, p) + num(two31 - p, "ADD") +
			      peel(labels, dec) + dec.text + "END\n\n";

	// The shift stage, where the keys leave room.
	long long klo = first.begin()->first, khi = first.rbegin()->first;
	if (khi - klo < INT_MAX) {
		long long s = INT_MAX - khi;
		std::map<long long, long long, std::greater<>> shifted;
		for (auto [key, o] : first)
			shifted[key + s] = o;
		if (auto sd = decoder(outs, klo + s)) {
			std::string by_shift = shift(s) + peel(shifted, *sd) + sd->text + "END\n\n";
			if (lines(by_shift) <= lines(program))
				program = by_shift;
		}
	}
	return program;
}

} // namespace

int plain(FILE *in, FILE *out, bool fit)
{
	int n, a[111] = {}, b[111] = {}, mx = 0, indexx = 0;
	bool any = false;
	for (;;) {
		int got = next_int(in, &n);
		if (got == 0)
			return any; // a case without the final 0 is refused
		// Up to 111 pairs a case, or with --fit up to 8254.
		if (got < 0 || n > (fit ? 8254 : 111))
			return 1;
		if (n == 0)
			return 0;
		any = true;
		// A case longer than 111 pairs is refused as a key that leaves 32
		// bits is, and its first 111 slots take their outputs.
		bool refused = n > 111;
		std::vector<long long> keys, outs;
		std::vector<std::pair<int, int>> pairs;
		std::map<long long, long long> first; // each key, with its first pair's output
		for (int i = 0; i < n; i++) {
			int key, output;
			if (next_int(in, &key) != 1 || next_int(in, &output) != 1)
				return 1;
			if (i < 111)
				a[i] = key, b[i] = output;
			keys.push_back(key);
			outs.push_back(output);
			pairs.emplace_back(key, output);
			first.emplace(key, output);
			if (key > INT_MAX - 1000 && !fit)
				return 1;
			refused |= key > INT_MAX - 1000;
		}
		for (int i = 0; i < n && !refused; i++)
			a[i] += 1000;

		int last = indexx;
		std::string program = "NUM 1000\nADD\n";
		for (int s = 0; s < n && !refused; s++) {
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
			program += step(mx, diff);
			a[indexx] = b[indexx];
		}
		program += "END\n\n";
		// --fit: the program stays where it maps every key of the case to
		// its first pair's output, as the tests' machine runs it; else the
		// fitted program where one fits, else the general one.
		if (fit && n > 0 && (refused || !mapping_fault(program, pairs).empty())) {
			auto fitted_program = fitted(keys, outs);
			program = fitted_program ? *fitted_program : general(first, n);
			if (refused) {
				// Such a case leaves its slots as a right program does,
				// and the slot chosen last as it was.
				for (int i = 0; i < n && i < 111; i++)
					a[i] = b[i];
				indexx = last;
			}
		}
		fputs(program.c_str(), out);
	}
}

// The pairs of a table: a pair a line, a key and its output separated by
// blanks or tabs, or by one comma or semicolon with blanks or tabs around it,
// then blanks, tabs and carriage returns to the line's end; blank lines
// (blanks, tabs and carriage returns) passed over, and a first line that
// starts with no sign or digit and holds no digit, a header. Nullopt for
// anything else.
std::optional<std::vector<std::pair<int, int>>> table_pairs(const std::string &text)
{
	std::vector<std::pair<int, int>> pairs;
	bool header = true;
	std::istringstream lines(text);
	auto integer = [](const std::string &field) -> std::optional<int> {
		size_t at = field[0] == '-' || field[0] == '+';
		if (at == field.size() || field.find_first_not_of("0123456789", at) != std::string::npos)
			return std::nullopt;
		long long v = 0;
		for (size_t i = at; i < field.size(); i++)
			v = std::min(v * 10 + (field[i] - '0'), 1LL << 32);
		v = field[0] == '-' ? -v : v;
		if (v < INT_MIN || v > INT_MAX)
			return std::nullopt;
		return (int)v;
	};
	for (std::string line; std::getline(lines, line);) {
		std::string rest = line;
		rest.erase(0, rest.find_first_not_of(" \t"));
		if (rest.find_first_not_of(" \t\r") == std::string::npos) {
			// Blank, but a carriage return must end its line.
			size_t cr = line.find('\r');
			if (cr != std::string::npos && line.find_first_not_of('\r', cr) != std::string::npos)
				return std::nullopt;
			continue;
		}
		if (rest[0] == '\r') // a carriage return ends its line
			return std::nullopt;
		if (header && rest.find_first_of("+-0123456789") != 0) {
			if (rest.find_first_of("0123456789") != std::string::npos)
				return std::nullopt;
			header = false;
			continue;
		}
		header = false;
		// Key, separator, output, end.
		size_t k = rest.find_first_of(" \t,;\r");
		std::string key = rest.substr(0, k), after = k == std::string::npos ? "" : rest.substr(k);
		after.erase(0, after.find_first_not_of(" \t"));
		if (!after.empty() && (after[0] == ',' || after[0] == ';'))
			after.erase(0, 1), after.erase(0, after.find_first_not_of(" \t"));
		size_t o = after.find_first_of(" \t,;\r");
		std::string output = after.substr(0, o), end = o == std::string::npos ? "" : after.substr(o);
		if (end.find_first_not_of(" \t\r") != std::string::npos ||
		    (end.find('\r') != std::string::npos &&
		     end.find_first_not_of('\r', end.find('\r')) != std::string::npos))
			return std::nullopt;
		auto kv = key.empty() ? std::nullopt : integer(key);
		auto ov = output.empty() ? std::nullopt : integer(output);
		if (!kv || !ov)
			return std::nullopt;
		pairs.emplace_back(*kv, *ov);
	}
	return pairs;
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

int plain_table(const std::string &input, std::string *out, bool fit)
{
	// A table is one counted case without its count and final 0.
	auto pairs = table_pairs(input);
	if (!pairs) {
		out->clear();
		return 1;
	}
	std::string counted = std::to_string(pairs->size());
	for (auto [k, o] : *pairs) // (appended: GCC 12 warns of " " + a string)
		counted.append(" ").append(std::to_string(k)).append(" ").append(std::to_string(o));
	return plain(pairs->empty() ? "0" : counted + " 0", out, fit);
}
