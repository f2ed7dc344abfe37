// mapgen --check: runs a case's program, as main wrote it, on every key of
// the case, once with quotients truncated toward zero and once rounded
// toward minus infinity: the key shifted as its prologue shifts it, the
// result less its epilogue's offset. Of the first key that either run maps
// wrongly it says what each gives, where the run parts from the run that
// maps the key right, and what to change so that the case keeps the rule
// under which every program is right: every output non-negative and below
// every shifted key of its case. It reads and writes nothing itself, and
// keeps its state in a value on check_program's stack (struct checker).
#include "check.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace
{

enum fault { OK, DIV0, QUOTIENT, PRODUCT, DIFFERENCE };

// What one run of a key does: how it ends, and where and how it parts from
// the run that maps the key right.
struct run {
	fault ends;     // OK, or the fault that stops the machine
	int at;         // the step of that fault, from 1
	int64_t got;    // the value it ends with, if it does
	int part;       // the step where it parts; n: the key is never handled; -1: nowhere
	fault does;     // there: OK where the step changes the value, else its fault
	int64_t num[3]; // the numbers that the why gives for it (see replay)
};

// The checker of one case: what check_program was handed, what it derives
// from it, and the text being written; a value on check_program's stack.
struct checker {
	// The case and its program, as check_program was handed them.
	int n;
	const int *key, *out;
	const step *steps;
	int64_t shift, offset;

	// Pair I's key as the prologue shifts it.
	int64_t shifted(int i)
	{
		return key[i] + shift;
	}

	// A step that multiplies by 0 and does not divide by 0 leaves every value as
	// it is, but for -2147483648 divided by -1: it is idle. Of the other steps:
	int minfrom[CAP + 1]; // the smallest divisor from each step on
	int busy[CAP + 1];    // the first from each step on (n: none)
	// Of every step:
	int minto[CAP + 1]; // the smallest divisor before each step
	int own[CAP];       // the first step that works on each slot (-1: none)

	// Whether step S is idle (see busy).
	bool idle(int s)
	{
		return steps[s].multiplier == 0 && steps[s].divisor != 0;
	}

	// Runs step S on *Y, rounding a quotient down with FLOOR. *Q and *P get the
	// quotient and the product; *INEXACT is set where rounding could matter. A
	// value outside 32 bits stops the machine, and the fault says which.
	fault run_step(int s, bool floor, int64_t *y, int64_t *q, int64_t *p, bool *inexact)
	{
		int64_t d = steps[s].divisor;
		if (d == 0)
			return DIV0;
		*q = *y / d;
		if (*q * d != *y && (*y < 0) != (d < 0)) {
			*inexact = true;
			*q -= floor;
		}
		if (*q > INT_MAX) // only -2147483648 / -1; rounding down stays in range
			return QUOTIENT;
		*p = *q * steps[s].multiplier;
		if (*p < INT_MIN || *p > INT_MAX)
			return PRODUCT;
		if (*y - *p < INT_MIN || *y - *p > INT_MAX)
			return DIFFERENCE;
		*y -= *p;
		return OK;
	}

	// Whether pair I comes after a pair with the same key, which answers for it.
	bool shadowed(int i)
	{
		for (int j = 0; j < i; j++)
			if (key[j] == key[i])
				return true;
		return false;
	}

	// Whether the program maps pair I's key to its output on both machines, or
	// pair I is shadowed. A divisor above the value leaves it alone: where every
	// one before the key's own step is, the run starts there, and once every
	// later one is above the value, it is over; idle steps are passed over. This
	// is the path every right case takes. A run that cannot start at its own
	// step is a shadowed pair's, or one of a wrong case: only then is it worth
	// looking for an earlier pair with the same key. A shadowed pair's run
	// never starts at its own step: the first pair of its key, the lowest
	// slot of that value, is chosen before it, with the key as divisor; or,
	// where a step found no value above -1, the key is below 0.
	bool maps_right(int i)
	{
		bool inexact = false;
		for (bool floor : {false, true}) {
			int64_t y = shifted(i), q, p;
			int s = 0;
			if (own[i] >= 0 && y >= 0 && y < minto[own[i]])
				s = own[i];
			else if (!floor && shadowed(i))
				return true;
			for (;; s++) {
				if (y >= 0 && y < minfrom[s])
					break;
				if (y != INT_MIN)
					s = busy[s];
				if (s == n)
					break;
				if ((y >= 0 && y < steps[s].divisor) ||
				    run_step(s, floor, &y, &q, &p, &inexact) == OK)
					continue;
				return false;
			}
			if (y - offset != out[i])
				return false;
			if (!inexact)
				break; // rounding down gives the same
		}
		return true;
	}

	// Whether step S works on a slot that holds an output already: one that an
	// earlier step worked on, or one of an earlier case. Its multiplier is 0.
	bool again(int s)
	{
		return steps[s].slot >= n || own[steps[s].slot] < s;
	}

	// Runs pair I's key, rounding quotients down with FLOOR, beside the run
	// that maps it right (the shifted key up to the first step on its slot, the
	// output from there on).
	run replay(int i, bool floor)
	{
		run r = {OK, 0, 0, -1, OK, {}};
		int64_t y = shifted(i), q = 0, p = 0;
		bool inexact = false;
		for (int s = 0; s < n; s++) {
			int64_t y0 = y,
				right = s < own[i] || own[i] < 0 ? shifted(i) : out[i] + offset;
			fault f = run_step(s, floor, &y, &q, &p, &inexact);
			if (r.part < 0 && (f != OK || y != right)) {
				// What the why says of each: the value before, after and
				// wanted; the value divided by 0; the quotient, the
				// product or the difference that leaves 32 bits.
				const int64_t num[][3] = {{y0, y, right},
							  {y0, 0, 0},
							  {y0, steps[s].divisor, q},
							  {q, steps[s].multiplier, p},
							  {y0, p, y0 - p}};
				r.part = s, r.does = f;
				std::copy(num[f], num[f] + 3, r.num);
			}
			if (f != OK) {
				r.ends = f, r.at = s + 1;
				return r;
			}
		}
		r.got = y - offset;
		if (r.part < 0 && r.got != out[i])
			r.part = n;
		return r;
	}

	// The text being written: TEXT of ROOM bytes, LEN of them used.
	char *text;
	size_t room, len;

	__attribute__((format(printf, 2, 3))) void say(const char *fmt, ...)
	{
		va_list ap;
		va_start(ap, fmt);
		int r = vsnprintf(text + len, room - len, fmt, ap);
		va_end(ap);
		len = std::min(len + (r < 0 ? 0 : (size_t)r), room - 1);
	}

	// What run R of pair I's key gives, for the verdict; BOTH where the two
	// machines differ.
	void say_outcome(int i, const run &r, bool both)
	{
		if (r.ends != OK)
			say("%s at step %d",
			    r.ends == DIV0 ? "divides by 0" : "leaves the 32-bit range", r.at);
		else if (r.got == out[i])
			say("maps to %d (right)", out[i]);
		else if (both)
			say("maps to %lld (not %d)", (long long)r.got, out[i]);
		else
			say("maps to %lld, not %d", (long long)r.got, out[i]);
	}

	// Where run R of pair I's key parts from the right one: step S, and what
	// the step computes there.
	void say_why(int i, const run &r, int s)
	{
		if (s == n) {
			say("no step works on pair %d", i + 1);
			return;
		}
		// A step on a slot beyond the case, one of an earlier case, multiplies
		// by 0: no run parts there.
		say("step %d (divisor %d, pair %d%s)", s + 1, steps[s].divisor, steps[s].slot + 1,
		    again(s) ? " again" : "");
		const long long y = r.num[0], u = r.num[1], v = r.num[2];
		switch (r.does) {
		case OK:
			say(" turns %lld into %lld, not %lld", y, u, v);
			break;
		case DIV0:
			say(" divides %lld by 0", y);
			break;
		case QUOTIENT:
			say(" computes %lld / %lld = %lld", y, u, v);
			break;
		case PRODUCT:
			say(" computes %lld * %lld = %lld", y, u, v);
			break;
		case DIFFERENCE:
			say(" computes %lld - %lld = %lld", y, u, v);
			break;
		}
	}

	// The pair that breaks the rule and so made pair I's run part at step S
	// (N: its key never handled). Before its own step, a run parts only where
	// its shifted key is not above 0, which no step handles right; after it,
	// only where the output is negative or not below the divisor of a later
	// step on another pair. A step takes an output again, dividing by 0 if that
	// output is 0, only where no key still waiting is above it.
	int cause(int i, int s)
	{
		if (s == n && shifted(i) > 0) { // the key waited while a step took an output again
			for (s = 0; s < n - 1 && !again(s); s++)
				;
			return steps[s].slot;
		}
		if (s == n || own[i] < 0 || s <= own[i] || steps[s].divisor != 0)
			return i;
		if (!again(s))
			return steps[s].slot; // a shifted key of 0
		int j = 0;                    // the first key still waiting
		while (j < n - 1 && own[j] >= 0 && own[j] <= s)
			j++;
		return j;
	}

	// The first pair other than J whose key is K, or -1.
	int key_of_other(int64_t k, int j)
	{
		for (int p = 0; p < n; p++)
			if (p != j && key[p] == k)
				return p;
		return -1;
	}

	// The change to make: every way in which pair J breaks the rule, each with a
	// bound that, met by all of them together, leaves J keeping the rule. An
	// output must be non-negative and below the smallest shifted key above 0, of
	// J's or of another pair, or with none, below the largest that a key can
	// have; a shifted key must be above every output that keeps the rule, J's
	// own at its bound among them, and the key no other pair's.
	void say_change(int j)
	{
		int q = -1; // the pair of that smallest shifted key, the first on a tie
		for (int p = 0; p < n; p++)
			if (shifted(p) > 0 && (q < 0 || shifted(p) < shifted(q)))
				q = p;
		int64_t top = q >= 0 ? shifted(q) : INT_MAX; // every output must be below it
		bool below0 = out[j] < 0, above = out[j] >= top;
		int64_t bound = below0 ? 0 : above ? top - 1 : out[j];
		say("change pair %d: ", j + 1);
		if (shifted(j) <= 0) {
			int m = -1; // the pair of the largest output that keeps the rule
			int64_t most = -1;
			for (int p = 0; p < n; p++) {
				int64_t o = p == j ? bound : out[p];
				if (o > most && o < top)
					m = p, most = o;
			}
			// The least key that keeps the rule, and from there the least
			// that no other pair has: made so, the pair keeps its mapping and
			// no other pair loses one.
			int64_t least = std::max<int64_t>(most, 0) + 1 - SHIFT, b = least;
			while (b <= INT_MAX - SHIFT && key_of_other(b, j) >= 0)
				b++;
			bool none =
				b >
				INT_MAX -
					SHIFT; // then the rule's bound, which no change keeps whole
			if (none)
				b = least;
			say("its key %d is below %lld", key[j], (long long)b);
			if (most > 0 && m != j)
				say(" (so that its shifted key is above pair %d's output %lld",
				    m + 1, (long long)most);
			else if (most > 0)
				say(" (so that its shifted key is above its %soutput %lld",
				    above ? "new " : "", (long long)most);
			if (b > least || none)
				say(most > 0 ? "; " : " (");
			if (none)
				say("every key from %lld up is another pair's", (long long)least);
			else if (b == least + 1)
				say("%lld is pair %d's key", (long long)least,
				    key_of_other(least, j) + 1);
			else if (b > least)
				say("%lld to %lld are other pairs' keys", (long long)least,
				    (long long)b - 1);
			if (most > 0 || b > least || none)
				say(")");
			if (below0 || above)
				say(" and ");
		}
		if (below0)
			say("its output %d is below 0", out[j]);
		else if (above && q >= 0)
			say("its output %d is not below pair %d's shifted key %lld", out[j], q + 1,
			    (long long)shifted(q));
		else if (above)
			say("its output %d is not below the largest shifted key %d", out[j],
			    INT_MAX);
	}

	// The report of pair I, once both runs are replayed: the verdict, true on
	// both machines; where the run parts from the right one; the change.
	void say_report(int i, const run (&r)[2])
	{
		// The same outcome, as the verdict says it: a value, or a fault at a step.
		bool same = r[0].got == r[1].got && r[0].at == r[1].at &&
			    (r[0].ends == DIV0) == (r[1].ends == DIV0);
		bool wrong[2];
		for (int m = 0; m < 2; m++)
			wrong[m] = r[m].ends != OK || r[m].got != out[i];
		say("key %d ", key[i]);
		say_outcome(i, r[0], !same);
		if (!same) {
			say(" when truncating, ");
			say_outcome(i, r[1], true);
			say(" when rounding down");
		}
		// The why and the change from the machine whose run parts first
		// among those that get the key wrong; named where the other's
		// parts elsewhere or otherwise.
		int m = !wrong[0] || (wrong[1] && r[1].part < r[0].part), s = r[m].part;
		bool alike = wrong[!m] && r[0].part == r[1].part && r[0].does == r[1].does &&
			     std::equal(r[0].num, r[0].num + 3, r[1].num);
		say(alike ? "; " : m ? "; when rounding down, " : "; when truncating, ");
		say_why(i, r[m], s);
		say("; ");
		say_change(cause(i, s));
	}

	// Checks the case; see check_program.
	int check(char *line, size_t size)
	{
		minto[0] = minfrom[n] = INT_MAX;
		busy[n] = n;
		for (int s = 0; s < n; s++)
			minto[s + 1] = std::min(minto[s], steps[s].divisor);
		std::fill(own, own + n, -1);
		for (int s = n - 1; s >= 0; s--) {
			bool still = idle(s);
			minfrom[s] = std::min(still ? INT_MAX : steps[s].divisor, minfrom[s + 1]);
			busy[s] = still ? busy[s + 1] : s;
			if (steps[s].slot < n)
				own[steps[s].slot] = s;
		}
		for (int i = 0; i < n; i++) {
			if (maps_right(i))
				continue;
			if (size == 0)
				return i;
			const run r[2] = {replay(i, false), replay(i, true)};
			text = line, room = size, len = 0;
			*text = 0;
			say_report(i, r);
			return i;
		}
		return -1;
	}
};

} // namespace

int check_program(int n, const int *key, const int *out, const step *steps, long long shift,
		  long long offset, char *line, size_t size)
{
	checker c; // every table is written before it is read
	c.n = n, c.key = key, c.out = out, c.steps = steps, c.shift = shift, c.offset = offset;
	return c.check(line, size);
}
