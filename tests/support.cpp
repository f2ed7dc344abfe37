/*
 * Runs the tool under test as a child process on in-memory files, then judges the text it writes.
 * run() puts the input into a file from memfile(), run_fds() forks, installs the filter for
 * refused calls and hands over to exec_command(), and slurp() reads the results once the child has
 * been reaped. same_programs() splits output and input into matching pieces with programs() and
 * cases_of(), and reruns the case that differs against model(). random_stream() supplies inputs
 * whose lines, pairs and key columns stay in step by index.
 */
#include "support.hpp"
#include "plain.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

int memfile(const std::string &data)
{
	int fd = memfd_create("mapgen-test", 0);
	if (fd < 0)
		throw std::runtime_error("memfd_create failed");
	for (size_t done = 0; done < data.size();) {
		ssize_t w = write(fd, data.data() + done, data.size() - done);
		if (w <= 0)
			throw std::runtime_error("write to memfd failed");
		done += (size_t)w;
	}
	// A forked child shares the file offset, so without this rewind the tool would start at the
	// end and read nothing.
	lseek(fd, 0, SEEK_SET);
	return fd;
}

std::string slurp(int fd)
{
	std::string s;
	char buf[65536];
	lseek(fd, 0, SEEK_SET);
	for (ssize_t r; (r = read(fd, buf, sizeof buf)) != 0;) {
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			throw std::runtime_error("read failed");
		s.append(buf, (size_t)r);
	}
	return s;
}

std::vector<std::string> command(const std::vector<std::string> &args)
{
	// The words of MAPGEN, split at blanks, or the tool of this build.
	const char *env = getenv("MAPGEN");
	std::istringstream words(env && *env ? env : MAPGEN_DEFAULT);
	std::vector<std::string> cmd;
	for (std::string w; words >> w;)
		cmd.push_back(w);
	cmd.insert(cmd.end(), args.begin(), args.end());
	return cmd;
}

void exec_command(const std::vector<std::string> &command)
{
	std::vector<char *> argv;
	for (auto &w : command)
		argv.push_back(const_cast<char *>(w.c_str()));
	argv.push_back(nullptr);
	execvp(argv[0], argv.data());
	// Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
	// the parent, which exit would run and flush a second time.
	_exit(127);
}

#if defined(__x86_64__)
#define NATIVE_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define NATIVE_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

bool refusals_work()
{
	// An emulator would see the filter on its own system calls, not on the
	// tool's.
#ifdef NATIVE_AUDIT_ARCH
	return command().size() == 1;
#else
	return false;
#endif
}

// The seccomp program for REFUSE: every other call, and every call of
// another architecture, is allowed.
static std::vector<sock_filter> filter(const std::vector<Refusal> &refuse)
{
	std::vector<sock_filter> f;
#ifdef NATIVE_AUDIT_ARCH
	// A system call's arguments are 64 bits wide but the filter loads 32-bit words; the offset of
	// an argument is that of its low half only with this byte order.
	static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "low word first");
	f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
	f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_AUDIT_ARCH, 1, 0));
	f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
	// Each refusal is five instructions, and its jumps count the ones left: another call number
	// skips 3 and another value skips 1, both landing on the next refusal or the final ALLOW. The
	// number is loaded anew each time because the argument has replaced it in the accumulator.
	for (const Refusal &r : refuse) {
		f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
		f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (uint32_t)r.nr, 0, 3));
		f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
				     (uint32_t)offsetof(seccomp_data, args[0]) + 8 * r.arg));
		f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, r.value, 0, 1));
		f.push_back(BPF_STMT(BPF_RET | BPF_K,
				     SECCOMP_RET_ERRNO | ((uint32_t)r.err & SECCOMP_RET_DATA)));
	}
	f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
#else
	if (!refuse.empty())
		throw std::runtime_error("no system call can be refused here");
#endif
	return f;
}

// The write calls of process PID so far, or -1.
static long write_calls(pid_t pid)
{
	std::ifstream io("/proc/" + std::to_string(pid) + "/io");
	for (std::string name; io >> name;) {
		long value;
		if (!(io >> value))
			break;
		if (name == "syscw:")
			return value;
	}
	return -1;
}

int run_fds(int in, int out, int err, const std::vector<std::string> &args,
	    const std::vector<Refusal> &refuse, long *writes)
{
	std::vector<std::string> cmd = command(args);
	std::vector<sock_filter> f = filter(refuse);
	sock_fprog prog{(unsigned short)f.size(), f.data()};
	pid_t pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork failed");
	if (pid == 0) {
		// Move the descriptors out of the way first, then into place.
		int fds[3] = {in, out, err};
		// Copies from 10 up are not hit by the closing of 0 to 2: with out equal to 0, closing
		// standard input would otherwise lose it. These copies close at exec, while the ones made
		// by dup2 stay open.
		for (int &fd : fds)
			if (fd >= 0)
				fd = fcntl(fd, F_DUPFD_CLOEXEC, 10);
		for (int i = 0; i < 3; i++) {
			close(i);
			if (fds[i] >= 0)
				dup2(fds[i], i);
		}
		signal(SIGPIPE, SIG_DFL);
		// An unprivileged process may install a filter only after PR_SET_NO_NEW_PRIVS. This comes
		// last because the filter applies from here on, to the exec too.
		if (!refuse.empty() && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
					prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0))
			_exit(126);
		exec_command(cmd);
	}
	if (writes) {
		// Ended but not yet reaped, the process still has its counts.
		siginfo_t info;
		while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0)
			if (errno != EINTR)
				throw std::runtime_error("waitid failed");
		*writes = write_calls(pid);
	}
	int st;
	while (waitpid(pid, &st, 0) < 0)
		if (errno != EINTR)
			throw std::runtime_error("waitpid failed");
	return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

Result run(const std::string &input, const std::vector<std::string> &args)
{
	int in = memfile(input), out = memfile(""), err = memfile("");
	Result r;
	r.status = run_fds(in, out, err, args);
	r.out = slurp(out);
	r.err = slurp(err);
	close(in);
	close(out);
	close(err);
	return r;
}

std::vector<std::string> programs(const std::string &out)
{
	std::vector<std::string> progs;
	size_t at = 0;
	// The marker is 5 bytes and belongs to the piece it ends: "A\nEND\n\nB" gives a piece of 2 + 5
	// = 7 bytes, then the rest, "B".
	for (size_t end; (end = out.find("END\n\n", at)) != std::string::npos; at = end + 5)
		progs.push_back(out.substr(at, end + 5 - at));
	if (at < out.size())
		progs.push_back(out.substr(at));
	return progs;
}

std::string step(long long divisor, long long multiplier)
{
	return "DUP\nNUM " + std::to_string(divisor) + "\nDIV\nNUM " + std::to_string(multiplier) +
	       "\nMUL\nSUB\n";
}

std::string across(const std::string &before, const std::string &token, size_t at,
		   const std::string &after)
{
	// Both bounds keep the unsigned count of blanks from wrapping. With a block of 64, 4 bytes
	// before and at = 5, 55 blanks put the token at offset 59.
	if (at > token.size() || before.size() + at > input_block)
		throw std::invalid_argument("no room to put the token across the block's end");
	return before + std::string(input_block - at - before.size(), ' ') + token + after;
}

std::string across_column(const std::string &before, size_t at)
{
	// Columns count from 1 after the last newline in before. With a block of 64, at = 5 and a line
	// that starts at offset 4, the column is 64 - 5 - 4 + 1 = 56.
	const size_t line = before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1;
	return std::to_string(input_block - at - line + 1);
}

std::string join(const std::vector<long long> &ints, const char *sep)
{
	std::string s;
	for (size_t i = 0; i < ints.size(); i++) {
		if (i)
			s += sep;
		s += std::to_string(ints[i]);
	}
	return s;
}

std::optional<std::string> model(const std::string &input)
{
	std::string out;
	if (plain(input, &out) != 0)
		return std::nullopt;
	return out;
}

std::optional<std::string> model(const std::vector<long long> &ints)
{
	return model(join(ints));
}

testing::AssertionResult same_text(const std::string &got, const std::string &want)
{
	if (got == want)
		return testing::AssertionSuccess();
	// If one text is a prefix of the other, this is the shorter one's length. What lies before it
	// is equal, so line and start hold for both texts.
	size_t at = (size_t)(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
			     got.begin());
	size_t line = 1, start = 0; // the line where they part, and its first byte
	for (size_t i = 0; i < at; i++)
		if (got[i] == '\n') {
			line++;
			start = i + 1;
		}
	auto line_at = [&](const std::string &s) {
		std::ostringstream o;
		if (start >= s.size())
			o << "(the end)";
		else
			o << '"' << s.substr(start, s.find('\n', start) - start) << '"';
		return o.str();
	};
	return testing::AssertionFailure()
	       << got.size() << " bytes where " << want.size() << " were expected; line " << line
	       << " is " << line_at(got) << " where " << line_at(want) << " was expected";
}

std::vector<std::string> cases_of(const std::vector<long long> &ints)
{
	std::vector<std::string> cases;
	for (size_t at = 0; at < ints.size() && ints[at] != 0;) {
		// A positive count is followed by that many pairs, so 2 5 7 3 1 takes 1 + 2 * 2 = 5
		// values; a negative count stands alone. The next line shortens a case that the stream
		// cuts off.
		size_t len = 1 + (ints[at] > 0 ? 2 * (size_t)ints[at] : 0);
		len = std::min(len, ints.size() - at);
		cases.push_back(join({ints.begin() + (long)at, ints.begin() + (long)(at + len)}));
		at += len;
	}
	return cases;
}

testing::AssertionResult same_programs(const std::string &got, const std::string &want,
				       const std::vector<long long> &ints)
{
	if (got == want)
		return testing::AssertionSuccess();
	std::vector<std::string> g = programs(got), w = programs(want), cases = cases_of(ints);
	size_t k = 0;
	// k ends at the first program that differs or is missing on one side, and is then used as the
	// index of its case too.
	while (k < g.size() && k < w.size() && g[k] == w[k])
		k++;
	auto failure = testing::AssertionFailure();
	if (k >= cases.size())
		return failure << "after all " << cases.size()
			       << " cases: " << same_text(got, want).message();
	failure << "case " << k + 1 << " of " << cases.size() << ", input \"" << cases[k]
		<< "\": " << same_text(k < g.size() ? g[k] : "", k < w.size() ? w[k] : "").message()
		<< " (in its program)";
	// The shortest stream that still differs.
	for (size_t from : {k, k > 0 ? k - 1 : k}) {
		std::string input;
		for (size_t c = from; c <= k; c++)
			input += cases[c] + "\n";
		input += "0\n";
		Result r = run(input);
		if (r.out != model(input).value_or("(refused)"))
			return failure << "; it differs on this input too:\n" << input;
	}
	return failure << "; it differs only after the cases before it";
}

std::string case_line(const Pairs &pairs)
{
	std::string line = std::to_string(pairs.size());
	for (auto [k, o] : pairs)
		line.append(" ").append(std::to_string(k)).append(" ").append(std::to_string(o));
	return line;
}

Stream random_stream(std::mt19937 &rng, int ncases, bool refusals)
{
	Stream st;
	// Adds a case of the count N, when negative, or of PAIRS.
	auto add = [&](const Pairs &pairs, long long n) {
		std::string line = std::to_string(n < 0 ? n : (long long)pairs.size());
		st.columns.emplace_back();
		for (size_t i = 0; n >= 0 && i < pairs.size(); i++) {
			// Taken before the key is appended: one blank comes first and columns count from 1, so
			// after "2 5 7", 5 bytes, the next key is at column 7.
			st.columns.back().push_back(line.size() + 2);
			line.append(" ")
				.append(std::to_string(pairs[i].first))
				.append(" ")
				.append(std::to_string(pairs[i].second));
		}
		st.lines.push_back(line);
		st.cases.push_back(n < 0 ? Pairs{} : pairs);
		st.input += line + "\n";
	};
	auto any = [&]() -> long long { return (int)rng(); };
	for (int c = 0; c < ncases; c++) {
		int kind = (int)(rng() % 11);
		// One count in ten is -1 to -3, the others are 1 to 6 or 1 to 111; 0 does not come up, as
		// it would end the stream early.
		long long n = rng() % 10 == 0 ? -(long long)(rng() % 3) - 1
					      : 1 + (long long)(rng() % (rng() % 2 ? 111 : 6));
		long long base = any(), shift = rng() % 32;
		auto value = [&](int i, bool key) -> long long {
			switch (kind) {
			case 0:
			case 6:
				return rng() % 1000;
			case 1:
				return (long long)(rng() % 4001) - 2000;
			case 2:
				return (long long)(rng() % 7) - 1003;
			case 3:
				return (long long)(rng() % 2000001) - 1000000;
			case 4:
				return any();
			case 5: {
				static const long long edge[] = {
					-2147483648LL, -2147483647, 2147483647, 2147483646,
					2147482647,    -1000,       -1001,      -1002,
					-2000,         0,           -1};
				return rng() % 3 ? edge[rng() % 11] : any();
			}
			case 7:
				return (long long)(rng() % 1000000001) - 500000000;
			case 8: // outputs spaced evenly over the range
				// With n = 3 the gap is 4294967295 / 2 = 2147483647, giving -2147483648, -1 and
				// 2147483646; n = 1 would divide by zero.
				return key ? any()
					   : -2147483648LL +
						       (n > 1 ? i * (4294967295LL / (n - 1)) : 0);
			case 9: // runs of neighbouring keys beside far ones
				return key && rng() % 2
					       ? std::clamp(base + i, -2147483648LL, 2147483647LL)
					       : any();
			default: // multiples of powers of two
				return any() >> shift << shift;
			}
		};
		Pairs pairs;
		for (long long i = 0; i < n; i++) {
			// Now and then the key of the first pair again.
			long long key =
				i > 0 && rng() % 16 == 0 ? pairs[0].first : value((int)i, true);
			long long out = value((int)i, false);
			if (!refusals) {
				key = std::min(key, 2147482647LL);
				// A step's multiplier is key + 1000 - out, and these bounds keep it in 32 bits:
				// key 2147482647 allows no output below 0, key -2147483648 none above 1000.
				out = std::clamp(out,
						 std::max(-2147483648LL, key + 1000 - 2147483647),
						 std::min(2147483647LL, key + 1000 + 2147483648LL));
			}
			pairs.emplace_back((int)key, (int)out);
		}
		if (kind == 6 && n > 0) {
			// A right case but for one pair, which breaks the rule by its
			// key, by a negative output, by an output not below a key, or
			// by its key and its output.
			auto &[key, out] = pairs[rng() % pairs.size()];
			int how = (int)(rng() % 4);
			if (how == 0 || how == 3)
				key = -1000 - (int)(rng() % 600);
			if (how == 1 || (how == 3 && rng() % 2))
				out = -1 - (int)(rng() % 1000);
			else if (how == 2 || how == 3)
				out = 1000 + (int)(rng() % 2000);
		}
		if (rng() % 40 == 0) {
			// After a case that chooses slot 0, a step on slot 0 turns -1
			// into -2147483648, which the next step, finding nothing above
			// -1 either, divides by -1.
			add({{0, 0}}, 1);
			// These pairs replace the ones drawn, and n has to follow, since a negative count left
			// from the draw would write no pairs. The extra case added above makes the stream
			// longer than ncases.
			pairs = {{-1001, -2147483648}, {-1002, (int)rng()}};
			n = 2;
		} else if (rng() % 40 == 0) {
			// Divided by 2 and multiplied by -1, a value y becomes 1.5 y,
			// out of 32 bits below -1431655765.
			pairs = {{-1431657000 - (int)(rng() % 700000000), (int)(rng() % 1000)},
				 {-998, 3}};
			// Key -1431657000 shifted by 1000 is -1431656000, and 1.5 times that is -2147484000,
			// past -2147483648.
			n = 2;
		}
		add(pairs, n);
	}
	st.input += "0\n";
	return st;
}
