# A large random case stream for CI's identical-output check: every kind of
# white space between tokens, counts from -3 to 111, right programs, ties,
# cases that choose nothing (so slots carry over), and values at both ends of
# the 32-bit range. Every input is accepted.
BEGIN {
	srand(20261216)
	nsep = split(" |\t|\n|\r\n|\v|\f|  \t |\n\n|\r\n\t", sep, "|")
	MIN = -2147483648; MAX = 2147483647
	for (c = 0; c < 30000; c++) {
		kind = int(rand() * 20)
		n = kind < 2 ? -int(1 + rand() * 3) : 1 + int(rand() * (rand() < 0.5 ? 111 : 7))
		tok(n)
		for (i = 0; i < n; i++) {
			r = rand()
			if (kind < 8) k = int(rand() * 1000)                # right programs
			else if (kind < 11) k = int(rand() * 4)             # ties
			else if (kind < 13) k = -1001 - int(rand() * 5000)  # nothing above -1
			else if (r < 0.3) k = MIN + int(rand() * 10)        # the ends of the range
			else if (r < 0.6) k = MAX - 1000 - int(rand() * 10)
			else if (r < 0.8) k = int(rand() * 4001) - 2000
			else k = MIN + int(rand() * 4294966295)
			s = k + 1000
			# The multiplier, shifted key minus output, must fit in 32 bits.
			lo = s - MAX; if (lo < MIN) lo = MIN
			hi = s - MIN; if (hi > MAX) hi = MAX
			r = rand()
			if (kind < 8) o = int(rand() * 1000)
			else if (kind < 11) o = int(rand() * 4)
			else if (r < 0.25) o = lo + int(rand() * 10)
			else if (r < 0.5) o = hi - int(rand() * 10)
			else o = lo + int(rand() * (hi - lo + 1))
			if (o < lo) o = lo
			if (o > hi) o = hi
			tok(k); tok(o)
		}
	}
	printf "0\n"
}
function tok(v) { printf "%.0f%s", v, sep[1 + int(rand() * nsep)] }
