#include "machine.hpp"

#include <algorithm>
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

std::string mapping_fault(const std::string &program, const std::vector<std::pair<int, int>> &pairs)
{
	std::set<int> seen;
	for (auto [key, out] : pairs) {
		if (!seen.insert(key).second)
			continue; // shadowed by the key's first pair
		for (bool floor : {false, true}) {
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
				continue;
			return why + (floor ? " when rounding down" : " when truncating");
		}
	}
	return "";
}
