// mapgen --check: runs a case's program on every key of the case, once with
// quotients truncated toward zero and once rounded toward minus infinity,
// and says what the first key that either run maps wrong gives. A plain
// program comes as its steps (check_program), and for it the checker also
// says where the key's run parts from the run that maps the key right; a
// program of --fit comes as its units (check_units). It reads and writes
// nothing itself, and keeps its state in values on the stack.
#include "check.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace
{

enum fault { OK, DIV0, QUOTIENT, PRODUCT, DIFFERENCE };

bool in_range(int64_t v)
{
	return v >= INT_MIN && v <= INT_MAX;
}

// Divides Y by D as the machine does, rounding down with FLOOR, into *Q;
// *INEXACT is set where rounding could matter.
fault divide(int64_t y, int64_t d, bool floor, int64_t *q, bool *inexact)
{
	if (d == 0)
		return DIV0;
	*q = y / d;
	if (*q * d != y && (y < 0) != (d < 0)) {
		*inexact = true;
		*q -= floor;
	}
	return in_range(*q) ? OK : QUOTIENT; // only -2147483648 / -1 leaves it
}

// Where a unit's run stops at a fault: the line of the unit (from 0), and
// what its instruction computed: S and T, the values it popped second and
// first, and R, its result (nothing where it divides by 0).
struct stop {
	int line;
	int64_t s, t, r;
};

// Runs line L of a unit of the kind K, and the lines after it, whose
// numbers are V, with the stack S, TOP its top value's place, as the
// machine does, rounding quotients down with FLOOR. The lines are known
// here, so each becomes the arithmetic it stands for. A value outside 32
// bits stops the machine, and the fault says which: a quotient, a product,
// or a sum or difference; *AT then says where and what.
template <int K, int L = 0, int TOP = 0>
[[gnu::always_inline]] inline fault run_lines(const int *v, bool floor, int64_t *s, bool *inexact,
					      stop *at)
{
	if constexpr (L == KIND_LINES[K].len) {
		static_assert(TOP == 0, "a unit leaves one value");
		return OK;
	} else {
		constexpr instruction line = KIND_LINES[K].at[L];
		if constexpr (line.op == instruction::NUM) {
			s[TOP + 1] = v[line.num];
			return run_lines<K, L + 1, TOP + 1>(v, floor, s, inexact, at);
		} else if constexpr (line.op == instruction::DUP) {
			s[TOP + 1] = s[TOP];
			return run_lines<K, L + 1, TOP + 1>(v, floor, s, inexact, at);
		} else {
			const int64_t l = s[TOP - 1], t = s[TOP];
			int64_t r = 0;
			fault f;
			if constexpr (line.op == instruction::ADD)
				f = in_range(r = l + t) ? OK : DIFFERENCE;
			else if constexpr (line.op == instruction::SUB)
				f = in_range(r = l - t) ? OK : DIFFERENCE;
			else if constexpr (line.op == instruction::MUL)
				f = in_range(r = l * t) ? OK : PRODUCT;
			else
				f = divide(l, t, floor, &r, inexact);
			if (f != OK) {
				*at = {L, l, t, r};
				return f;
			}
			s[TOP - 1] = r;
			return run_lines<K, L + 1, TOP - 1>(v, floor, s, inexact, at);
		}
	}
}

// Runs a unit of the kind OP, whose numbers are V, on *Y, as run_lines does.
fault run_unit(unit::kind op, const int *v, bool floor, int64_t *y, bool *inexact, stop *at)
{
	int64_t s[4] = {*y}; // each kind holds three values at most (units.h)
	fault f = OK;
	switch (op) {
	case unit::ADD:
		f = run_lines<unit::ADD>(v, floor, s, inexact, at);
		break;
	case unit::SUB:
		f = run_lines<unit::SUB>(v, floor, s, inexact, at);
		break;
	case unit::MUL:
		f = run_lines<unit::MUL>(v, floor, s, inexact, at);
		break;
	case unit::STEP:
		f = run_lines<unit::STEP>(v, floor, s, inexact, at);
		break;
	case unit::ABOVE:
		f = run_lines<unit::ABOVE>(v, floor, s, inexact, at);
		break;
	case unit::BELOW:
		f = run_lines<unit::BELOW>(v, floor, s, inexact, at);
		break;
	case unit::DIV:
		f = run_lines<unit::DIV>(v, floor, s, inexact, at);
		break;
	case unit::COLLAPSE:
		f = run_lines<unit::COLLAPSE>(v, floor, s, inexact, at);
		break;
	}
	static_assert(KINDS == 8, "run_unit runs every kind");
	*y = s[0];
	return f;
}

// Whether pair I comes after a pair with the same key, which answers for it.
bool shadowed(const int *key, int i)
{
	for (int j = 0; j < i; j++)
		if (key[j] == key[i])
			return true;
	return false;
}

// What one run of a key does: how it ends, and where and how it parts from
// the run that maps the key right.
struct run {
	fault ends;     // OK, or the fault that stops the machine
	int at;         // the step of that fault (the line, for units), from 1
	int64_t got;    // the value it ends with, if it does
	int part;       // the step where it parts; n: the key is never handled; -1: nowhere
	fault does;     // there: OK where the step changes the value, else its fault
	int64_t num[3]; // the numbers that the why gives for it (see replay)
};

// The text of a verdict: TEXT of ROOM bytes, LEN of them used.
struct writer {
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

	// What run R of a key gives, where it should give OUT; BOTH where the
	// two machines differ. A fault is placed at a step, or at a line for
	// LINES.
	void say_outcome(const run &r, int out, bool both, bool lines)
	{
		if (r.ends != OK)
			say("%s at %s %d",
			    r.ends == DIV0 ? "divides by 0" : "leaves the 32-bit range",
			    lines ? "line" : "step", r.at);
		else if (r.got == out)
			say("maps to %d (right)", out);
		else if (both)
			say("maps to %lld (not %d)", (long long)r.got, out);
		else
			say("maps to %lld, not %d", (long long)r.got, out);
	}

	// The verdict on key K, whose runs R give OUT or not: true of both
	// machines.
	void say_verdict(int k, const run (&r)[2], int out, bool lines)
	{
		bool same = r[0].got == r[1].got && r[0].at == r[1].at &&
			    (r[0].ends == DIV0) == (r[1].ends == DIV0);
		say("key %d ", k);
		say_outcome(r[0], out, !same, lines);
		if (!same) {
			say(" when truncating, ");
			say_outcome(r[1], out, true, lines);
			say(" when rounding down");
		}
	}
};

// The checker of a plain program: what check_program was handed, and what
// it derives from it; a value on check_program's stack.
struct checker {
	// The case and its program, as check_program was handed them.
	int n;
	const int *key, *out;
	const step *steps;

	// Pair I's key as the prologue shifts it.
	int64_t shifted(int i)
	{
		return key[i] + SHIFT;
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

	// Runs step S on *Y: the lines of a STEP unit.
	fault run_step(int s, bool floor, int64_t *y, bool *inexact, stop *at)
	{
		const int v[] = {steps[s].divisor, steps[s].multiplier};
		return run_unit(unit::STEP, v, floor, y, inexact, at);
	}

	// Whether the program maps pair I's key to its output on both machines, or
	// pair I is shadowed. Only a key that does not map right is worth looking
	// for among the earlier pairs.
	bool maps_right(int i)
	{
		return runs_right(i) || shadowed(key, i);
	}

	// Whether pair I's key runs to its output on both machines. A divisor
	// above the value leaves it alone: where every one before the key's own
	// step is, the run starts there, and once every later one is above the
	// value, it is over; idle steps are passed over. This is the path every
	// right case takes.
	bool runs_right(int i)
	{
		bool inexact = false;
		for (bool floor : {false, true}) {
			int64_t y = shifted(i);
			stop at;
			int s = 0;
			if (own[i] >= 0 && y >= 0 && y < minto[own[i]])
				s = own[i];
			for (;; s++) {
				if (y >= 0 && y < minfrom[s])
					break;
				if (y != INT_MIN)
					s = busy[s];
				if (s == n)
					break;
				if ((y >= 0 && y < steps[s].divisor) ||
				    run_step(s, floor, &y, &inexact, &at) == OK)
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
		int64_t y = shifted(i);
		bool inexact = false;
		for (int s = 0; s < n; s++) {
			int64_t y0 = y, right = s < own[i] || own[i] < 0 ? shifted(i) : out[i];
			stop at;
			fault f = run_step(s, floor, &y, &inexact, &at);
			if (r.part < 0 && (f != OK || y != right)) {
				// What the why says: the value before, after and wanted;
				// or what the instruction that stops the machine computed:
				// the value divided by 0, the quotient, the product or the
				// difference that leaves 32 bits.
				const int64_t num[] = {y0, y, right};
				r.part = s, r.does = f;
				if (f == OK)
					std::copy(num, num + 3, r.num);
				else
					r.num[0] = at.s, r.num[1] = at.t, r.num[2] = at.r;
			}
			if (f != OK) {
				r.ends = f, r.at = s + 1;
				return r;
			}
		}
		r.got = y;
		if (r.part < 0 && r.got != out[i])
			r.part = n;
		return r;
	}

	// Where run R of pair I's key parts from the right one: step S, and what
	// the step computes there.
	void say_why(writer &w, int i, const run &r, int s)
	{
		if (s == n) {
			w.say("no step works on pair %d", i + 1);
			return;
		}
		// A step on a slot beyond the case, one of an earlier case, multiplies
		// by 0: no run parts there.
		w.say("step %d (divisor %d, pair %d%s)", s + 1, steps[s].divisor, steps[s].slot + 1,
		      again(s) ? " again" : "");
		const long long y = r.num[0], u = r.num[1], v = r.num[2];
		switch (r.does) {
		case OK:
			w.say(" turns %lld into %lld, not %lld", y, u, v);
			break;
		case DIV0:
			w.say(" divides %lld by 0", y);
			break;
		case QUOTIENT:
			w.say(" computes %lld / %lld = %lld", y, u, v);
			break;
		case PRODUCT:
			w.say(" computes %lld * %lld = %lld", y, u, v);
			break;
		case DIFFERENCE:
			w.say(" computes %lld - %lld = %lld", y, u, v);
			break;
		}
	}

	// The report of pair I, once both runs are replayed: the verdict, true on
	// both machines, and where the run parts from the right one.
	void say_report(writer &w, int i, const run (&r)[2])
	{
		bool wrong[2];
		for (int m = 0; m < 2; m++)
			wrong[m] = r[m].ends != OK || r[m].got != out[i];
		w.say_verdict(key[i], r, out[i], false);
		// The why from the machine whose run parts first among those that
		// get the key wrong; named where the other's parts elsewhere or
		// otherwise.
		int m = !wrong[0] || (wrong[1] && r[1].part < r[0].part);
		bool alike = wrong[!m] && r[0].part == r[1].part && r[0].does == r[1].does &&
			     std::equal(r[0].num, r[0].num + 3, r[1].num);
		w.say(alike ? "; " : m ? "; when rounding down, " : "; when truncating, ");
		say_why(w, i, r[m], r[m].part);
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
			writer w{line, size, 0};
			*line = 0;
			say_report(w, i, r);
			return i;
		}
		return -1;
	}
};

// What the checker knows of each unit of a program of --fit before it runs
// any key. Of a test (ABOVE or BELOW): on values from lo[0] to hi[0] its
// quotient is 0 on both machines, on values from lo[1] to hi[1], 1;
// elsewhere the checker divides as the machine does. Of a step: where the
// run of steps it is in ends, the least divisor from it to there, and
// whether the divisors fall all the way, as those of a peel and of a fitted
// program do. And the line where each unit starts.
struct facts {
	int64_t lo[2], hi[2];
	int end;
	int64_t least;
	bool falling;
	int line;
};

// The values on which test U, dividing by t, adding Q and dividing by Q1
// (its numbers v[0] to v[2]), is known. Its first quotient q is v / t, and
// where Q1 = Q + 1, (q + Q) / (Q + 1), with q + Q from 0 up, is 0 where
// q + Q <= Q and 1 where Q + 1 <= q + Q <= 2Q + 1, the same on both
// machines. With t > 0: q >= -Q where v >= -Q * t, q <= 0 where v < t, and
// from v >= t on, q >= 1 and q + Q <= 2Q + 1 and INT_MAX where v < (Q + 2) *
// t and (INT_MAX - Q + 1) * t. With t < 0 the same holds of -v and -t, as
// v / t = -v / -t on both machines.
void know_test(facts &k, const unit &u)
{
	int64_t t = u.v[0], q = u.v[1];
	k.lo[0] = k.lo[1] = 1, k.hi[0] = k.hi[1] = 0; // nothing
	if (t == 0 || q < 0 || q >= INT_MAX || u.v[2] != q + 1)
		return;
	int64_t at = t > 0 ? t : -t, top = std::min(q + 2, (int64_t)INT_MAX - q + 1) * at;
	if (t > 0) {
		k.lo[0] = -q * at, k.hi[0] = at - 1;
		k.lo[1] = at, k.hi[1] = top - 1;
	} else {
		k.lo[0] = -(at - 1), k.hi[0] = q * at;
		k.lo[1] = -(top - 1), k.hi[1] = -at;
	}
}

// Whether the lines of kind OP start with the instructions SHAPE, its
// NUM lines pushing the unit's numbers in order.
template <size_t N> constexpr bool starts_with(unit::kind op, const instruction::code (&shape)[N])
{
	const kind_lines &k = KIND_LINES[op];
	int num = 0;
	for (size_t l = 0; l < N; l++)
		if ((int)l >= k.len || k.at[l].op != shape[l] ||
		    (shape[l] == instruction::NUM && k.at[l].num != num++))
			return false;
	return true;
}

// Whether units of the kind OP are steps, v - (v / x) * y; or tests: a
// value divided twice, the second quotient multiplied by the last number
// and added or taken off.
constexpr bool is_step(unit::kind op)
{
	using i = instruction;
	return KIND_LINES[op].len == 6 &&
	       starts_with(op, {i::DUP, i::NUM, i::DIV, i::NUM, i::MUL, i::SUB});
}
constexpr bool is_test(unit::kind op)
{
	using i = instruction;
	const kind_lines &k = KIND_LINES[op];
	return k.len == 10 &&
	       starts_with(op, {i::DUP, i::NUM, i::DIV, i::NUM, i::ADD, i::NUM, i::DIV, i::NUM,
				i::MUL}) &&
	       (k.at[9].op == i::ADD || k.at[9].op == i::SUB);
}
static_assert(is_step(unit::STEP) && is_test(unit::ABOVE) && is_test(unit::BELOW));

// The same of each kind, read off once.
struct kinds_known {
	bool step[KINDS], test[KINDS];
};
constexpr kinds_known KNOWN = [] {
	kinds_known k{};
	for (int i = 0; i < KINDS; i++)
		k.step[i] = is_step((unit::kind)i), k.test[i] = is_test((unit::kind)i);
	return k;
}();

void know_units(facts *f, const units &p)
{
	for (int i = 0, line = 1; i < p.len; line += unit_lines(p.u[i++].op)) {
		f[i].line = line;
		if (KNOWN.test[p.u[i].op])
			know_test(f[i], p.u[i]);
	}
	for (int i = p.len - 1; i >= 0; i--) {
		if (!KNOWN.step[p.u[i].op])
			continue;
		bool last = i + 1 == p.len || !KNOWN.step[p.u[i + 1].op];
		f[i].end = last ? i + 1 : f[i + 1].end;
		f[i].least = last ? p.u[i].v[0] : std::min<int64_t>(p.u[i].v[0], f[i + 1].least);
		f[i].falling = last || (f[i + 1].falling && p.u[i].v[0] >= p.u[i + 1].v[0]);
	}
}

// Runs the units P, with the facts F, on the key X, rounding quotients down
// with FLOOR: how the run ends, at which line of the program, and with what
// value. A divisor above a value from 0 up leaves it alone: a run of such
// steps is passed over, and in a run whose divisors fall, so are those
// above the value; a test whose quotient is known adds or takes off its
// last number, or nothing, without dividing.
run run_units(const units &p, const facts *f, int64_t x, bool floor, bool *inexact)
{
	run r = {OK, 0, x, -1, OK, {}};
	int64_t &y = r.got;
	for (int i = 0; i < p.len; i++) {
		const unit &u = p.u[i];
		if (KNOWN.step[u.op] && y >= 0 && y < f[i].least) {
			i = f[i].end - 1;
			continue;
		}
		if (KNOWN.step[u.op] && y >= 0 && y < u.v[0]) {
			if (f[i].falling) {
				// The first step from here whose divisor is y or less.
				int lo = i, hi = f[i].end - 1;
				while (hi - lo > 1) {
					int mid = (lo + hi) / 2;
					if (p.u[mid].v[0] > y)
						lo = mid;
					else
						hi = mid;
				}
				i = hi - 1;
			}
			continue;
		}
		const kind_lines &k = KIND_LINES[u.op];
		if (KNOWN.test[u.op] && y >= f[i].lo[0] && y <= f[i].hi[0])
			continue;
		if (KNOWN.test[u.op] && y >= f[i].lo[1] && y <= f[i].hi[1]) {
			y += k.at[k.len - 1].op == instruction::ADD ? u.v[3] : -(int64_t)u.v[3];
			if (!in_range(y)) {
				r.ends = DIFFERENCE, r.at = f[i].line + k.len - 1;
				return r;
			}
			continue;
		}
		stop at;
		if (fault e = run_unit(u.op, u.v, floor, &y, inexact, &at)) {
			r.ends = e, r.at = f[i].line + at.line;
			return r;
		}
	}
	return r;
}

} // namespace

int check_program(int n, const int *key, const int *out, const step *steps, char *line, size_t size)
{
	checker c; // every table is written before it is read
	c.n = n, c.key = key, c.out = out, c.steps = steps;
	return c.check(line, size);
}

int check_units(int n, const int *key, const int *out, const units &p, char *line, size_t size)
{
	facts f[UNITMAX];
	know_units(f, p);
	for (int i = 0; i < n; i++) {
		bool inexact = false;
		run r[2];
		r[0] = run_units(p, f, key[i], false, &inexact);
		r[1] = inexact ? run_units(p, f, key[i], true, &inexact) : r[0];
		if ((r[0].ends == OK && r[0].got == out[i] && r[1].ends == OK &&
		     r[1].got == out[i]) ||
		    shadowed(key, i))
			continue;
		writer w{line, size, 0};
		if (size > 0) {
			*line = 0;
			w.say_verdict(key[i], r, out[i], true);
		}
		return i;
	}
	return -1;
}
