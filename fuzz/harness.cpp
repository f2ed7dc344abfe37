// Fuzz target (LLVMFuzzerTestOneInput): mapgen's own main, run on each input
// and on the same tokens laid out one per line. Any crash or sanitizer
// report, or a broken property, aborts the harness, which the fuzzer records
// as a finding. The properties:
//   - the exit status is 0 or 1, and the plain reading of the tool agrees;
//   - standard output is byte for byte what the plain reading writes: the
//     programs of the whole input, or of the cases before the bad one;
//   - with 0, standard error is empty; with 1, it holds one line;
//   - the layout changes nothing but the position in the message (and a
//     table, whose lines hold two numbers each, one a line is not one);
//   - --check changes nothing but lines about cases before that message,
//     each ending with the word on --fit, and the status 0 to 3 where it
//     wrote any;
//   - --fit writes what the plain reading writes as --fit and ends as it
//     does, with 0 but on input outside the format, and every program it
//     writes maps every key of its case right on the tests' machine; --fit
//     --check writes the same and says nothing more; --short writes as many
//     programs, each right, none longer than --fit's and --fit's where as
//     long, and ends and says what --fit does (check_fit());
//   - --table, with --fit and without, writes what the plain reading writes
//     of the input read as a table, ends as it does, and says one line where
//     it refuses it (check_table()).
// Each run starts from the tool's state at process start (see reset()), its
// standard streams are files in memory, and its exit returns here by
// longjmp. Every ten seconds the harness says how many runs it has made.

#include "../tests/machine.hpp"
#include "../tests/plain.hpp"

#include <algorithm>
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

// The tool's program.cpp, with the rooms along a case's path that it
// includes, compiled here as one unit, as the tool's build compiles it.
// Every global of theirs goes into two sections that fuzz/state.ld
// brackets with symbols, so that reset() restores them all: the case
// (program.cpp) and the buffers (io.cpp), the only state the tool keeps,
// which the suite's State.OnlyTheCaseAndTheBuffersKeepState holds; the
// fitting, the short programs, the stages and the checker pass values, and
// are linked as they are. Two things stay outside that reset, and neither
// happens today: state kept by the C library (getopt_long's is restarted by
// setting optind to 0), and an exit from inside the C library, which the
// #define of exit does not reach.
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

// Runs the tool on INPUT, with --check if CHECKED, --fit if FITTED and
// --table if TABLED.
Outcome run_tool(const std::string &input, bool checked = false, bool fitted = false,
		 bool tabled = false, bool shortest = false)
{
	static char name[] = "mapgen", check[] = "--check", fit[] = "--fit", table[] = "--table",
		    brief[] = "--short";
	char *argv[5] = {name};
	int argc = 1;
	if (checked)
		argv[argc++] = check;
	if (fitted)
		argv[argc++] = shortest ? brief : fit;
	if (tabled)
		argv[argc++] = table;
	put_file(in_fd, input);
	put_file(out_fd, "");
	put_file(err_fd, "");
	if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
		broken("cannot set up the standard streams");
	reset();
	optind = 0; // getopt_long's state lives in the C library: start it afresh
	int status;
	if (setjmp(tool_exit) == 0)
		status = mapgen_main(argc, argv);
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

// The message without "mapgen: <stdin>:LINE:COLUMN: ", and with any other
// place it names ("at LINE:COLUMN") as "at L:C".
std::string message(const std::string &err)
{
	size_t at = err.find(": ", err.find("<stdin>:"));
	std::string m = at == std::string::npos ? err : err.substr(at);
	for (size_t p = 0; (p = m.find(" at ", p)) != std::string::npos; p += 4) {
		size_t end = m.find_first_not_of("0123456789:", p + 4);
		if (end != p + 4 && m.find(':', p + 4) < end)
			m.replace(p + 4, end - (p + 4), "L:C");
	}
	return m;
}

// TOKENS, one a line.
std::string one_per_line(const std::vector<std::string> &tokens)
{
	std::string text;
	for (size_t i = 0; i < tokens.size(); i++)
		text += (i ? "\n" : "") + tokens[i];
	return text;
}

// The cases of TOKENS, one integer a line, up to the first that is not one
// or a count of 0: the index of each case's count, and its pairs.
struct Case {
	size_t at;
	std::vector<std::pair<int, int>> pairs;
};
std::vector<Case> cases_of(const std::vector<std::string> &tokens)
{
	std::vector<Case> cases;
	auto number = [&](size_t i, long long *v) {
		char *end;
		errno = 0;
		*v = i < tokens.size() ? strtoll(tokens[i].c_str(), &end, 10) : 0;
		return i < tokens.size() && !tokens[i].empty() && *end == 0 && errno == 0 &&
		       *v >= INT_MIN && *v <= INT_MAX;
	};
	long long n, key, out;
	for (size_t at = 0; number(at, &n) && n != 0 && n <= 8254;) {
		cases.push_back({at++, {}});
		for (long long i = 0; i < n && number(at, &key) && number(at + 1, &out);
		     i++, at += 2)
			cases.back().pairs.emplace_back((int)key, (int)out);
		if ((long long)cases.back().pairs.size() < std::max(n, 0LL))
			break;
	}
	return cases;
}

// --fit writes what the plain reading writes as --fit, and ends as it does:
// with 0, but with 1 and its one message on input outside the format; every
// program it writes maps every key of its case right on the tests' machine;
// and --fit --check writes and says the same.
// The programs in OUT, each up to its "END" and blank line.
std::vector<std::string> programs_of(const std::string &out)
{
	std::vector<std::string> progs;
	for (size_t at = 0, end; (end = out.find("END\n\n", at)) != std::string::npos; at = end + 5)
		progs.push_back(out.substr(at, end + 5 - at));
	return progs;
}

void check_fit(const std::string &input, const std::vector<std::string> &tokens)
{
	Outcome fitted = run_tool(input, false, true), model{0, "", ""};
	model.status = plain(input, &model.out, true);
	if (fitted.status != model.status || fitted.out != model.out)
		broken("--fit: the plain reading writes other programs or ends otherwise");
	auto cases = cases_of(tokens);
	size_t c = 0;
	for (size_t at = 0, end; (end = fitted.out.find("END\n\n", at)) != std::string::npos;
	     at = end + 5, c++)
		if (c < cases.size() &&
		    !mapping_fault(fitted.out.substr(at, end + 5 - at), cases[c].pairs).empty())
			broken("--fit wrote a wrong program");
	Outcome both = run_tool(input, true, true);
	if (both.status != fitted.status || both.out != fitted.out || both.err != fitted.err)
		broken("--fit --check writes or says other than --fit");

	// --short: as --fit, but each program may be shorter.
	Outcome brief = run_tool(input, false, true, false, true);
	if (brief.status != fitted.status || brief.err != fitted.err)
		broken("--short ends or says other than --fit");
	auto fits = programs_of(fitted.out), briefs = programs_of(brief.out);
	if (briefs.size() != fits.size())
		broken("--short writes another number of programs than --fit");
	for (size_t i = 0; i < briefs.size(); i++) {
		auto lines = [](const std::string &p) { return std::count(p.begin(), p.end(), '\n'); };
		if (lines(briefs[i]) > lines(fits[i]) ||
		    (lines(briefs[i]) == lines(fits[i]) && briefs[i] != fits[i]))
			broken("--short wrote a program longer than --fit's, or as long and another");
		if (i < cases.size() && !mapping_fault(briefs[i], cases[i].pairs).empty())
			broken("--short wrote a wrong program");
	}
	Outcome brief_both = run_tool(input, true, true, false, true);
	if (brief_both.status != brief.status || brief_both.out != brief.out ||
	    brief_both.err != brief.err)
		broken("--short --check writes or says other than --short");
}

// --table, with --fit and without, writes what the plain reading writes of
// INPUT read as a table, and ends as it does, with one line of message where
// it refuses it; every program of --fit maps the table's keys right.
void check_table(const std::string &input)
{
	for (bool fitted : {false, true}) {
		Outcome tool = run_tool(input, false, fitted, true), model{0, "", ""};
		model.status = plain_table(input, &model.out, fitted);
		if (tool.status != model.status || tool.out != model.out)
			broken("--table: the plain reading writes other programs or ends otherwise");
		if (tool.status == 0 ? !tool.err.empty()
				     : tool.err.rfind("mapgen: ", 0) != 0 ||
					       tool.err.find('\n') != tool.err.size() - 1)
			broken("--table: a message where none is due, or not one line");
		auto pairs = table_pairs(input);
		if (fitted && tool.status == 0 && pairs && !pairs->empty() &&
		    !mapping_fault(tool.out, *pairs).empty())
			broken("--fit --table wrote a wrong program");
	}
}

// Runs the tool on INPUT and on its tokens one per line; checks both.
void try_input(const std::string &input)
{
	Outcome first = run_tool(input);
	if (first.status != 0 && first.status != 1)
		broken("exit status is neither 0 nor 1");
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

	std::vector<std::string> tokens;
	bool gap = true;
	for (unsigned char c : input) {
		if (c == ' ' || (c >= '\t' && c <= '\r')) {
			gap = true;
			continue;
		}
		if (gap)
			tokens.emplace_back();
		gap = false;
		tokens.back() += (char)c;
	}
	std::string relaid = one_per_line(tokens);
	Outcome second = run_tool(relaid);
	if (second.status != first.status || second.out != first.out)
		broken("the layout changed the outcome");
	// (But where the lines of the input, two numbers each, say that its
	// first number is a table's first key: one a line, it is a count
	// that is missing.)
	if (first.err.find("looks like a table") != std::string::npos) {
		if (second.err.find("count is missing: ") == std::string::npos)
			broken("one a line, the tokens of a table are not a count that is missing");
	} else if (message(second.err) != message(first.err)) {
		broken("the layout changed the message");
	}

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
	for (size_t at = 0, nl; at < lines.size(); at = nl + 1)
		if ((nl = lines.find('\n', at)) == std::string::npos ||
		    lines.compare(at, 16, "mapgen: <stdin>:") != 0 ||
		    lines.find(": case ", at) > nl ||
		    !lines.substr(at, nl - at).ends_with("; run with --fit for a right program"))
			broken("--check wrote a line that is not a case's verdict");
	check_fit(input, tokens);
	check_table(input);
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
