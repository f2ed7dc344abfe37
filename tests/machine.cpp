#include "machine.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

Exec execute(const std::string &program, int64_t input, bool floor)
{
	std::vector<int64_t> stack{input};
	Exec e{false, 0, 1, 0, "", "", {}};
	std::istringstream lines(program);
	std::string ln;
	auto fail = [&](const std::string &why) {
		e.error = why + " at \"" + ln + "\"";
		e.op = ln;
		return e;
	};
	while (std::getline(lines, ln)) {
		if (ln == "END") {
			if (stack.size() != 1)
				return fail("stack holds " + std::to_string(stack.size()) +
					    " values");
			e.ok = true;
			e.value = stack[0];
			return e;
		}
		if (ln.rfind("NUM ", 0) == 0) {
			size_t used = 0;
			long long v = std::stoll(ln.substr(4), &used);
			if (used != ln.size() - 4)
				return fail("bad number");
			if (v < INT32_MIN || v > INT32_MAX)
				return fail("value leaves 32 bits");
			stack.push_back(v);
		} else if (ln == "DUP") {
			e.step++;
			if (stack.empty())
				return fail("empty stack");
			e.start.push_back(stack.back());
			stack.push_back(stack.back());
		} else if (ln == "ADD" || ln == "SUB" || ln == "MUL" || ln == "DIV") {
			if (stack.size() < 2)
				return fail("stack underflow");
			int64_t t = stack.back();
			stack.pop_back();
			int64_t &s = stack.back();
			if (ln == "ADD")
				s += t;
			else if (ln == "SUB")
				s -= t;
			else if (ln == "MUL")
				s *= t;
			else if (t == 0)
				return fail("division by zero");
			else if (floor && s % t != 0 && (s < 0) != (t < 0))
				s = s / t - 1;
			else
				s /= t;
			if (s < INT32_MIN || s > INT32_MAX)
				return fail("value leaves 32 bits");
		} else {
			return fail("unknown instruction");
		}
		e.depth = std::max(e.depth, (int)stack.size());
	}
	return fail("no END");
}

// A program's lines, parsed once: an instruction, as its first letter
// ('N' for NUM, 'E' for END, '?' for a line that is none), and its number.
struct Line {
	char op;
	int64_t num;
};

// Runs LINES as execute() runs a program's text, for its value only: the
// value, or nullopt where execute() would not be ok or the stack would hold
// more than three values.
static std::optional<int64_t> run_lines(const std::vector<Line> &lines, int64_t input, bool floor)
{
	int64_t stack[4] = {input};
	int top = 0;
	for (const Line &l : lines) {
		if (l.op == 'E')
			return top == 0 ? std::optional<int64_t>(stack[0]) : std::nullopt;
		if (l.op == 'N' || l.op == 'D') {
			if (top == 2)
				return std::nullopt; // a fourth value
			stack[top + 1] = l.op == 'N' ? l.num : stack[top];
			top++;
			continue;
		}
		if (top == 0 || l.op == '?')
			return std::nullopt;
		int64_t t = stack[top--], &v = stack[top];
		if (l.op == 'A')
			v += t;
		else if (l.op == 'S')
			v -= t;
		else if (l.op == 'M')
			v *= t;
		else if (t != 0) // 'V', DIV
			v = floor && v % t != 0 && (v < 0) != (t < 0) ? v / t - 1 : v / t;
		else
			return std::nullopt;
		if (v < INT32_MIN || v > INT32_MAX)
			return std::nullopt;
	}
	return std::nullopt;
}

std::string mapping_fault(const std::string &program, const std::vector<std::pair<int, int>> &pairs)
{
	// Parsed once, for programs of tens of thousands of lines; a key that
	// the parsed run finds wrong is run again by execute(), which says why.
	std::vector<Line> lines;
	std::istringstream text(program);
	for (std::string ln; std::getline(text, ln);) {
		size_t used = 0;
		Line l{'?', 0}; // a line execute() would refuse, and say why
		if (ln.rfind("NUM ", 0) == 0) {
			long long v = std::stoll(ln.substr(4), &used);
			if (used == ln.size() - 4 && v >= INT32_MIN && v <= INT32_MAX)
				l = {'N', v};
		} else {
			for (auto [name, op] : {std::pair{"END", 'E'}, {"DUP", 'D'}, {"ADD", 'A'},
						{"SUB", 'S'}, {"MUL", 'M'}, {"DIV", 'V'}})
				if (ln == name)
					l.op = op;
		}
		lines.push_back(l);
	}
	std::set<int> seen;
	for (auto [key, out] : pairs) {
		if (!seen.insert(key).second)
			continue; // shadowed by the key's first pair
		for (bool floor : {false, true}) {
			if (run_lines(lines, key, floor) == std::optional<int64_t>(out))
				continue;
			Exec e = execute(program, key, floor);
			std::string why = "key " + std::to_string(key);
			if (!e.ok)
				why += ": " + e.error;
			else if (e.value != out)
				why += " maps to " + std::to_string(e.value) + ", not " +
				       std::to_string(out);
			else if (e.depth > 3)
				why += ": the stack holds " + std::to_string(e.depth) + " values";
			else
				why += ": the parsed run and execute() disagree";
			return why + (floor ? " when rounding down" : " when truncating");
		}
	}
	return "";
}
