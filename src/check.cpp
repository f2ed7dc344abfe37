// mapgen --check: runs a case's program, as main wrote it, on every key of
// the case, once with quotients truncated toward zero and once rounded
// toward minus infinity. Of the first key that either run maps wrongly it
// says what each gives, where the run parts from the run that maps the key
// right, and which pair breaks the rule under which every program is right:
// every output non-negative and below every shifted key of its case. It
// reads and writes nothing itself.
#include "check.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The case and its program, as check_program was handed them.
static int n;
static const int *key, *out, *divisor, *multiplier, *slot;

static int minfrom[CAP + 1]; // the smallest divisor from each step on
static int minto[CAP + 1];   // the smallest divisor before each step
static int own[CAP];         // the first step that works on each slot (-1: none)

// Each run, truncating (0) and rounding down (1): how it ends, with the
// value or the step of the fault; and where it parts from the run that maps
// the key right (N: the key is never handled; -1: never), what the step
// does there and its numbers.
enum fault { OK, DIV0, QUOTIENT, PRODUCT, DIFFERENCE };
static fault ends[2], does[2];
static int64_t got[2], numbers[2][3];
static int at[2], part[2];

// Runs step S on *Y, rounding a quotient down with FLOOR. *Q and *P get the
// quotient and the product; *INEXACT is set where rounding could matter. A
// value outside 32 bits stops the machine, and the fault says which.
static fault run_step(int s, bool floor, int64_t *y, int64_t *q, int64_t *p, bool *inexact)
{
	int64_t d = divisor[s];
	if (d == 0)
		return DIV0;
	*q = *y / d;
	if (*q * d != *y && (*y < 0) != (d < 0)) {
		*inexact = true;
		*q -= floor;
	}
	if (*q < INT_MIN || *q > INT_MAX)
		return QUOTIENT;
	*p = *q * multiplier[s];
	if (*p < INT_MIN || *p > INT_MAX)
		return PRODUCT;
	if (*y - *p < INT_MIN || *y - *p > INT_MAX)
		return DIFFERENCE;
	*y -= *p;
	return OK;
}

// Whether the program maps pair I's key to its output on both machines. A
// divisor above the value leaves it alone: where every one before the key's
// own step is, the run starts there, and once every later one is above the
// value, it is over. This is the path every right case takes.
static bool maps_right(int i)
{
	bool inexact = false;
	for (bool floor : {false, true}) {
		int64_t y = key[i], q, p;
		int s = own[i] >= 0 && y >= 0 && y < minto[own[i]] ? own[i] : 0;
		for (; s < n; s++) {
			if (y >= 0 && y < minfrom[s])
				break;
			if ((y >= 0 && y < divisor[s]) ||
			    run_step(s, floor, &y, &q, &p, &inexact) == OK)
				continue;
			return false;
		}
		if (y != out[i])
			return false;
		if (!inexact)
			break; // rounding down gives the same
	}
	return true;
}

// Whether step S works on a slot that holds an output already: one that an
// earlier step worked on, or one of an earlier case. Its multiplier is 0.
static bool again(int s)
{
	return slot[s] >= n || own[slot[s]] < s;
}

// The line being written.
static char *text;
static size_t room, len;

__attribute__((format(printf, 1, 2))) static void say(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int r = vsnprintf(text + len, room - len, fmt, ap);
	va_end(ap);
	len = std::min(len + (r < 0 ? 0 : (size_t)r), room - 1);
}

// Runs pair I's key on machine M beside the run that maps it right (the
// shifted key up to the first step on its slot, the output from there on),
// and notes how it ends, and where and how the two part.
static void replay(int i, int m)
{
	int64_t y = key[i], q = 0, p = 0;
	bool inexact = false;
	ends[m] = does[m] = OK, at[m] = 0, part[m] = -1;
	memset(numbers[m], 0, sizeof numbers[m]);
	for (int s = 0; s < n && ends[m] == OK; s++) {
		int64_t y0 = y, right = s < own[i] || own[i] < 0 ? key[i] : out[i];
		fault f = ends[m] = run_step(s, m == 1, &y, &q, &p, &inexact);
		at[m] = f == OK ? 0 : s + 1;
		if (part[m] >= 0 || (f == OK && y == right))
			continue;
		const int64_t v[][3] = {{y0, y, right},
					{y0, 0, 0},
					{y0, divisor[s], q},
					{q, multiplier[s], p},
					{y0, p, y0 - p}};
		part[m] = s, does[m] = f;
		memcpy(numbers[m], v[f], sizeof v[f]);
	}
	got[m] = ends[m] == OK ? y : 0;
	if (ends[m] == OK && part[m] < 0 && y != out[i])
		part[m] = n;
}

// What machine M gives, for the verdict; BOTH where the two differ.
static void say_outcome(int i, int m, bool both)
{
	if (ends[m] != OK)
		say("%s at step %d", ends[m] == DIV0 ? "divides by 0" : "leaves the 32-bit range",
		    at[m]);
	else if (got[m] == out[i])
		say("maps to %d (right)", out[i]);
	else
		say(both ? "maps to %lld (not %d)" : "maps to %lld, not %d", (long long)got[m],
		    out[i]);
}

// The change to make: the pair that breaks the rule and so made pair I's
// run part at step S (N: its key never handled), with its value and the
// bound it breaks. Before its own step, a run parts only where its shifted
// key is not above 0, which no step handles right; after it, only where
// the output is negative or not below the divisor of a later step on
// another pair. A step takes an output again, dividing by 0 if that output
// is 0, only where no key still waiting is above it.
static void say_change(int i, int s)
{
	int j = i, k = -1;          // the pair to change, and the pair whose key bounds its output
	if (s == n && key[i] > 0) { // the key waited while a step took an output again
		for (s = 0; s < n - 1 && !again(s); s++)
			;
		j = slot[s], k = i;
	} else if (s < n && own[i] >= 0 && s > own[i]) { // after the key's own step
		j = divisor[s] == 0 ? slot[s] : i;
		k = divisor[s] == 0 ? -1 : slot[s];
		if (divisor[s] == 0 && again(s)) // the first key still waiting
			for (j = 0; j < n - 1 && own[j] >= 0 && own[j] <= s; j++)
				;
	}
	if (k < 0)
		say("change pair %d: its key %d is below %d", j + 1, key[j] - SHIFT, 1 - SHIFT);
	else if (out[j] < 0)
		say("change pair %d: its output %d is below 0", j + 1, out[j]);
	else
		say("change pair %d: its output %d is not below pair %d's shifted key %d", j + 1,
		    out[j], k + 1, key[k]);
}

// The line for pair I of case CASENO, once both runs are replayed: the
// verdict, true on both machines; where the run parts from the right one;
// and the change to make.
static void say_line(uint64_t caseno, int i)
{
	// The same outcome, as the verdict says it: a value, or a fault at a step.
	bool same = got[0] == got[1] && at[0] == at[1] && (ends[0] == DIV0) == (ends[1] == DIV0);
	bool wrong[2];
	for (int m = 0; m < 2; m++)
		wrong[m] = ends[m] != OK || got[m] != out[i];
	say("case %llu, pair %d: key %d ", (unsigned long long)caseno, i + 1, key[i] - SHIFT);
	say_outcome(i, 0, !same);
	if (!same) {
		say(" when truncating, ");
		say_outcome(i, 1, true);
		say(" when rounding down");
	}
	// The why and the change from the machine whose run parts first
	// among those that get the key wrong; named where the other's
	// parts elsewhere or otherwise.
	static const char *const how[] = {" turns %lld into %lld, not %lld", " divides %lld by 0",
					  " computes %lld / %lld = %lld",
					  " computes %lld * %lld = %lld",
					  " computes %lld - %lld = %lld"};
	int m = !wrong[0] || (wrong[1] && part[1] < part[0]), s = part[m];
	bool alike = wrong[!m] && part[0] == part[1] && does[0] == does[1] &&
		     memcmp(numbers[0], numbers[1], sizeof numbers[0]) == 0;
	say(alike ? "; " : m ? "; when rounding down, " : "; when truncating, ");
	if (s == n) {
		say("no step works on pair %d", i + 1);
	} else {
		// A step on a slot beyond the case, one of an earlier case,
		// multiplies by 0: no run parts there.
		say("step %d (divisor %d, pair %d%s)", s + 1, divisor[s], slot[s] + 1,
		    again(s) ? " again" : "");
		say(how[does[m]], (long long)numbers[m][0], (long long)numbers[m][1],
		    (long long)numbers[m][2]);
	}
	say("; ");
	say_change(i, s);
}

int check_program(uint64_t caseno, int n_, const int *key_, const int *out_, const int *divisor_,
		  const int *multiplier_, const int *slot_, char *line, size_t size)
{
	n = n_, key = key_, out = out_, divisor = divisor_, multiplier = multiplier_, slot = slot_;
	minto[0] = minfrom[n] = INT_MAX;
	for (int s = 0; s < n; s++)
		minto[s + 1] = std::min(minto[s], divisor[s]);
	std::fill(own, own + n, -1);
	for (int s = n - 1; s >= 0; s--) {
		minfrom[s] = std::min(divisor[s], minfrom[s + 1]);
		if (slot[s] < n)
			own[slot[s]] = s;
	}
	for (int i = 0; i < n; i++) {
		if (maps_right(i))
			continue;
		// A later pair of a key gives the run of its first pair, which
		// passed: it is shadowed, not wrong.
		int first = 0;
		while (key[first] != key[i])
			first++;
		if (first < i)
			continue;
		replay(i, 0);
		replay(i, 1);
		text = line, room = size, len = 0;
		say_line(caseno, i);
		return i;
	}
	return -1;
}
