// Fuzz target (LLVMFuzzerTestOneInput): mapgen's own main, run on each input
// and on the same tokens laid out one per line. Any crash or sanitizer
// report, or a broken property, aborts the harness, which the fuzzer records
// as a finding. The properties:
//   - the exit status is 0 or 1, and the plain reading of the tool agrees;
//   - standard output is byte for byte what the plain reading writes: the
//     programs of the whole input, or of the cases before the bad one;
//   - with 0, standard error is empty; with 1, it holds one line;
//   - the layout changes nothing but the position in the message;
//   - --check changes nothing but lines about cases before that message,
//     and the status 0 to 3 where it wrote any;
//   - the pair that each of those lines names as the change to make breaks
//     the rule under which every program is right, and is the only pair
//     that does where only one does.
// Each run starts from the tool's state at process start (see reset()), its
// standard streams are files in memory, and its exit returns here by
// longjmp. Every ten seconds the harness says how many runs it has made.

#include "../tests/plain.hpp"

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <sanitizer/common_interface_defs.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

static jmp_buf tool_exit;
static int tool_status;

[[noreturn]] static void exit_to_harness(int status)
{
	tool_status = status;
	longjmp(tool_exit, 1);
}

// Every global of the tool, static locals included, goes into two sections
// that fuzz/state.ld brackets with symbols, so that reset() restores them
// all, whatever globals the tool has; those of the checker, which has no
// exit and no main, through fuzz/checker.cpp.
#pragma clang section bss = ".mapgen.bss" data = ".mapgen.data"
#define exit exit_to_harness
#define main mapgen_main
#include "../src/program.cpp"
#undef main
#undef exit
#pragma clang section bss = "" data = ""

extern "C" unsigned char mapgen_data_start[], mapgen_data_end[], mapgen_bss_start[],
	mapgen_bss_end[];

extern "C" const char *__asan_default_options()
{
	return "abort_on_error=1:detect_leaks=0";
}

extern "C" const char *__ubsan_default_options()
{
	return "abort_on_error=1:print_stacktrace=1";
}

namespace
{

int report_fd = 2; // the harness's own standard error

[[noreturn]] void broken(const char *what)
{
	dprintf(report_fd, "property broken: %s\n", what);
	abort();
}

int in_fd, out_fd, err_fd; // files in memory, reused by every run
int saved[3];              // the harness's own standard streams

void put_file(int fd, const std::string &data)
{
	if (ftruncate(fd, 0) != 0 ||
	    pwrite(fd, data.data(), data.size(), 0) != (ssize_t)data.size() ||
	    lseek(fd, 0, SEEK_SET) != 0)
		broken("cannot fill a file in memory");
}

std::string get_file(int fd)
{
	std::string s;
	char buf[65536];
	off_t at = 0;
	for (ssize_t r; (r = pread(fd, buf, sizeof buf, at)) > 0; at += r)
		s.append(buf, (size_t)r);
	return s;
}

struct Outcome {
	int status;
	std::string out, err;
};

// The sections hold the redzones that AddressSanitizer keeps around each
// global: their bytes may be copied (their poisoning lives elsewhere), but
// not through a checked access nor the checked memcpy and memset.
__attribute__((no_sanitize("address"), no_builtin("memcpy", "memset"))) void
copy_words(unsigned char *to, const unsigned char *from, size_t len)
{
	uint64_t *t = (uint64_t *)to;
	const uint64_t *f = (const uint64_t *)from;
	for (size_t i = 0; i < len / 8; i++)
		t[i] = f ? f[i] : 0;
}

unsigned char data_at_start[4096]; // the tool's initialised globals

void save_start()
{
	size_t len = (size_t)(mapgen_data_end - mapgen_data_start);
	if (len > sizeof data_at_start || len % 8 || (mapgen_bss_end - mapgen_bss_start) % 8)
		broken("the tool's sections are not as fuzz/state.ld lays them out");
	copy_words(data_at_start, mapgen_data_start, len);
}

// The tool's state as at process start.
void reset()
{
	copy_words(mapgen_data_start, data_at_start, (size_t)(mapgen_data_end - mapgen_data_start));
	copy_words(mapgen_bss_start, nullptr, (size_t)(mapgen_bss_end - mapgen_bss_start));
}

// Runs the tool on INPUT, with --check if CHECKED.
Outcome run_tool(const std::string &input, bool checked = false)
{
	static char name[] = "mapgen", option[] = "--check";
	static char *argv[] = {name, option, nullptr};
	put_file(in_fd, input);
	put_file(out_fd, "");
	put_file(err_fd, "");
	if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
		broken("cannot set up the standard streams");
	reset();
	optind = 0; // getopt_long's state lives in the C library: start it afresh
	int status;
	if (setjmp(tool_exit) == 0)
		status = mapgen_main(checked ? 2 : 1, argv);
	else
		status = tool_status;
	for (int fd = 0; fd < 3; fd++)
		if (dup2(saved[fd], fd) < 0)
			broken("cannot restore the standard streams");
	return {status, get_file(out_fd), get_file(err_fd)};
}

// What the plain reading writes for INPUT, and its status.
Outcome run_plain(const std::string &input)
{
	Outcome o{0, "", ""};
	o.status = plain(input, &o.out);
	return o;
}

bool is_number(const std::string &s)
{
	size_t i = s[0] == '-';
	if (i == s.size() || s.size() > 11 || (s[i] == '0' && s.size() > i + 1))
		return false;
	for (size_t j = i; j < s.size(); j++)
		if (s[j] < '0' || s[j] > '9')
			return false;
	long long v = std::stoll(s);
	return v >= INT32_MIN && v <= INT32_MAX;
}

// Whole programs: prologue, blocks of six lines, "END" and an empty line.
bool whole_programs(const std::string &out)
{
	size_t at = 0;
	auto line = [&](std::string &l) {
		size_t nl = out.find('\n', at);
		if (nl == std::string::npos)
			return false;
		l = out.substr(at, nl - at);
		at = nl + 1;
		return true;
	};
	std::string l;
	while (at < out.size()) {
		if (!line(l) || l != "NUM 1000" || !line(l) || l != "ADD")
			return false;
		for (;;) {
			if (!line(l))
				return false;
			if (l == "END")
				break;
			std::string m, d;
			if (l != "DUP" || !line(m) || m.rfind("NUM ", 0) != 0 ||
			    !is_number(m.substr(4)) || !line(l) || l != "DIV" || !line(d) ||
			    d.rfind("NUM ", 0) != 0 || !is_number(d.substr(4)) || !line(l) ||
			    l != "MUL" || !line(l) || l != "SUB")
				return false;
		}
		if (!line(l) || !l.empty())
			return false;
	}
	return true;
}

// The message without "mapgen: <stdin>:LINE:COLUMN: ".
std::string message(const std::string &err)
{
	size_t at = err.find(": ", err.find("<stdin>:"));
	return at == std::string::npos ? err : err.substr(at);
}

// The pairs of case C (from 1) of TOKENS, one integer a line.
std::vector<std::pair<int, int>> pairs_of(const std::string &tokens, unsigned long long c)
{
	std::istringstream in(tokens);
	std::vector<std::pair<int, int>> pairs;
	for (unsigned long long k = 1; k <= c; k++) {
		long long n = 0, key, out;
		in >> n;
		pairs.clear();
		for (long long i = 0; i < n && in >> key >> out; i++)
			pairs.emplace_back((int)key, (int)out);
	}
	return pairs;
}

// The pair that a --check LINE names as the change to make breaks the rule
// of the case it names in TOKENS, with the values it says, and where only
// one pair breaks the rule, it is that one.
bool names_a_pair_that_breaks_the_rule(const std::string &line, const std::string &tokens)
{
	unsigned long long c = 0;
	int j = 0, k = 0;
	long long v, bound;
	size_t at = line.rfind("; change pair ");
	if (sscanf(line.c_str(), "mapgen: <stdin>:%*llu:%*llu: case %llu,", &c) != 1 ||
	    at == std::string::npos)
		return false;
	auto pairs = pairs_of(tokens, c);
	// Each form, matched to the end of the line.
	const char *said = line.c_str() + at;
	int end = -1;
	auto whole = [&](int got, int want) {
		bool all = got == want && end >= 0 && said[end] == 0;
		end = -1;
		return all;
	};
	bool key = whole(
		sscanf(said, "; change pair %d: its key %lld is below -999%n", &j, &v, &end), 2);
	bool below0 = !key && whole(sscanf(said, "; change pair %d: its output %lld is below 0%n",
					   &j, &v, &end),
				    2);
	bool above =
		!key && !below0 &&
		whole(sscanf(said,
			     "; change pair %d: its output %lld is not below pair %d's shifted key "
			     "%lld%n",
			     &j, &v, &k, &bound, &end),
		      4);
	if (j < 1 || (size_t)j > pairs.size() || k < 0 || (size_t)k > pairs.size())
		return false;
	auto [kj, oj] = pairs[(size_t)j - 1];
	if (!(key ? v == kj && kj < -999
	      : below0
		      ? v == oj && oj < 0
		      : above && k > 0 && v == oj && bound == pairs[(size_t)k - 1].first + 1000LL &&
				bound >= 1 && oj >= bound) ||
	    !breaks_rule(pairs, (size_t)j - 1))
		return false;
	size_t breaking = 0, other = 0;
	for (size_t i = 0; i < pairs.size(); i++)
		if (breaks_rule(pairs, i))
			breaking++, other += i + 1 != (size_t)j;
	return breaking != 1 || other == 0;
}

// Runs the tool on INPUT and on its tokens one per line; checks both.
void try_input(const std::string &input)
{
	Outcome first = run_tool(input);
	if (first.status != 0 && first.status != 1)
		broken("exit status is neither 0 nor 1");
	if (!whole_programs(first.out))
		broken("output is not whole programs");
	Outcome model = run_plain(input);
	if (first.status != model.status)
		broken("the plain reading ends with another status");
	if (first.out != model.out)
		broken("the plain reading writes other programs");
	if (first.status == 0 && !first.err.empty())
		broken("status 0 with a message");
	if (first.status == 1 &&
	    (first.err.rfind("mapgen: ", 0) != 0 || first.err.find('\n') != first.err.size() - 1))
		broken("status 1 without exactly one line of message");

	std::string relaid;
	bool gap = false;
	for (unsigned char c : input) {
		bool space = c == ' ' || (c >= '\t' && c <= '\r');
		if (space && !relaid.empty())
			gap = true;
		if (!space) {
			if (gap)
				relaid += '\n';
			gap = false;
			relaid += (char)c;
		}
	}
	Outcome second = run_tool(relaid);
	if (second.status != first.status || second.out != first.out)
		broken("the layout changed the outcome");
	if (message(second.err) != message(first.err))
		broken("the layout changed the message");

	// --check writes the same programs, and a line for each wrong one
	// before any message of the run without it.
	Outcome checked = run_tool(input, true);
	if (checked.out != first.out)
		broken("--check changed the programs");
	if (first.status == 0 ? checked.status != (checked.err.empty() ? 0 : 3)
			      : checked.status != 1)
		broken("--check ends with the wrong status");
	std::string lines = checked.err.substr(0, checked.err.size() - first.err.size());
	if (checked.err.substr(lines.size()) != first.err)
		broken("--check changed the message");
	for (size_t at = 0, nl; at < lines.size(); at = nl + 1) {
		if ((nl = lines.find('\n', at)) == std::string::npos ||
		    lines.compare(at, 16, "mapgen: <stdin>:") != 0 ||
		    lines.find(": case ", at) > nl)
			broken("--check wrote a line that is not a case's verdict");
		if (!names_a_pair_that_breaks_the_rule(lines.substr(at, nl - at), relaid))
			broken("--check names a pair to change that keeps the rule");
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// The tool's standard error is a file in memory while it runs:
	// sanitizer reports go to the harness's own.
	report_fd = dup(2);
	__sanitizer_set_report_fd((void *)(intptr_t)report_fd);
	for (int fd = 0; fd < 3; fd++)
		saved[fd] = dup(fd);
	in_fd = memfd_create("in", 0);
	out_fd = memfd_create("out", 0);
	err_fd = memfd_create("err", 0);
	if (report_fd < 0 || saved[0] < 0 || saved[1] < 0 || saved[2] < 0 || in_fd < 0 ||
	    out_fd < 0 || err_fd < 0)
		broken("cannot make files in memory");
	save_start();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static time_t start = time(nullptr), said = start;
	static unsigned long long runs;
	try_input(std::string((const char *)data, size));
	runs++;
	if (time_t now = time(nullptr); now - said >= 10) {
		dprintf(report_fd, "fuzz: %lld s, %llu inputs\n", (long long)(now - start), runs);
		said = now;
	}
	return 0;
}
