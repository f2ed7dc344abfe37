// Benchmark for mapgen: generates deterministic case streams, runs a build on
// each with output to /dev/null, and reports median CPU and wall time, output
// rate and peak resident memory. A second command, the plain reading of the
// tool built beside this program unless --vs names another, runs on the same
// streams, the two alternately, and the table gains the median ratios. With
// --floor, so does the I/O floor: a process that reads the stream and writes
// as many bytes as the build does, and nothing else.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Rng {
	uint64_t s;
	uint64_t next() // splitmix64
	{
		uint64_t z = (s += 0x9e3779b97f4a7c15);
		z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
		z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
		return z ^ (z >> 31);
	}
	long long in(long long lo, long long hi) // uniform in [lo, hi]
	{
		return lo + (long long)(next() % (uint64_t)(hi - lo + 1));
	}
};

// The temporary folder and the stream in it, removed at any exit.
char tmp_dir[PATH_MAX], tmp_in[PATH_MAX + 16];

void remove_temporaries()
{
	if (*tmp_in)
		unlink(tmp_in);
	if (*tmp_dir)
		rmdir(tmp_dir);
}

void remove_and_die(int sig)
{
	remove_temporaries();
	signal(sig, SIG_DFL);
	raise(sig);
}

// Writes a stream to PATH: NCASES cases with counts in LO..HI whose pairs
// come from PAIR, then the terminating 0.
void write_stream(const std::string &path, long ncases, int lo, int hi,
		  std::pair<long long, long long> (*pair)(Rng &), uint64_t seed)
{
	FILE *f = fopen(path.c_str(), "w");
	if (!f) {
		perror(path.c_str());
		exit(2);
	}
	Rng rng{seed};
	for (long c = 0; c < ncases; c++) {
		int n = (int)rng.in(lo, hi);
		fprintf(f, "%d\n", n);
		for (int i = 0; i < n; i++) {
			auto [k, o] = pair(rng);
			fprintf(f, "%lld %lld\n", k, o);
		}
	}
	fputs("0\n", f);
	if (fclose(f) != 0) {
		perror(path.c_str());
		exit(2);
	}
}

std::pair<long long, long long> small_values(Rng &r)
{
	return {r.in(0, 999), r.in(0, 999)};
}

// Any key whose shift stays in 32 bits, and an output whose difference to
// the shifted key does too: the widest input that is still accepted.
std::pair<long long, long long> wide_values(Rng &r)
{
	long long key = r.in(0, 3) == 0 ? r.in(-2000, 2000) : r.in(INT_MIN, INT_MAX - 1000);
	long long shifted = key + 1000;
	long long lo = std::max<long long>(INT_MIN, shifted - INT_MAX);
	long long hi = std::min<long long>(INT_MAX, shifted - INT_MIN);
	return {key, r.in(lo, hi)};
}

struct Sample {
	double cpu, wall;
	int status;
};

double now()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

std::vector<std::string> split(const std::string &cmd)
{
	std::vector<std::string> words;
	for (size_t at = 0; at < cmd.size();) {
		size_t end = cmd.find(' ', at);
		if (end == std::string::npos)
			end = cmd.size();
		if (end > at)
			words.push_back(cmd.substr(at, end - at));
		at = end + 1;
	}
	return words;
}

// Whether the first word of CMD names a program that can be run, as execvp
// would find it.
bool runnable(const std::string &cmd)
{
	std::vector<std::string> words = split(cmd);
	if (words.empty())
		return false;
	const std::string &prog = words[0];
	if (prog.find('/') != std::string::npos)
		return access(prog.c_str(), X_OK) == 0;
	const char *path = getenv("PATH");
	std::string dirs = path ? path : "/usr/bin:/bin";
	for (size_t at = 0; at <= dirs.size();) {
		size_t end = dirs.find(':', at);
		if (end == std::string::npos)
			end = dirs.size();
		std::string dir = end > at ? dirs.substr(at, end - at) : ".";
		if (access((dir + "/" + prog).c_str(), X_OK) == 0)
			return true;
		at = end + 1;
	}
	return false;
}

// Starts CMD (split on blanks) with IN on standard input and OUT on standard
// output (a descriptor when OUT is null); with TRACED, it stops at its exec
// and at its exit for the caller.
pid_t start(const std::string &cmd, const std::string &in, const char *out, bool traced,
	    int outfd = -1)
{
	std::vector<std::string> words = split(cmd);
	std::vector<char *> argv;
	for (auto &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);
	pid_t pid = fork();
	if (pid < 0) {
		perror("fork");
		exit(2);
	}
	if (pid == 0) {
		int i = open(in.c_str(), O_RDONLY);
		int o = out ? open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644) : outfd;
		if (i < 0 || o < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0)
			_exit(126);
		if (!out)
			close(outfd);
		if (traced)
			ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	return pid;
}

// The exit status of a reaped process, or 128 + the signal that ended it.
int exit_status(int st)
{
	return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

int reap(pid_t pid, rusage *ru)
{
	int st;
	while (wait4(pid, &st, 0, ru) < 0)
		if (errno != EINTR) {
			perror("wait4");
			exit(2);
		}
	return st;
}

// Runs CMD with IN on standard input and OUT on standard output.
Sample run(const std::string &cmd, const std::string &in, const char *out)
{
	double t0 = now();
	rusage ru;
	int st = reap(start(cmd, in, out, false), &ru);
	double wall = now() - t0;
	double cpu = (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 +
		     (double)ru.ru_stime.tv_sec + (double)ru.ru_stime.tv_usec / 1e6;
	int status = exit_status(st);
	return {cpu, wall, status};
}

// The peak resident memory of CMD itself, in KiB. The kernel's own figure
// (ru_maxrss) also counts the forked copy of this program before the exec,
// so the command is stopped at its exit and its VmHWM read instead.
long peak_kib(const std::string &cmd, const std::string &in)
{
	pid_t pid = start(cmd, in, "/dev/null", true);
	long kib = -1;
	int st = reap(pid, nullptr); // stopped at the exec
	if (WIFSTOPPED(st)) {
		ptrace(PTRACE_SETOPTIONS, pid, nullptr, (void *)(long)PTRACE_O_TRACEEXIT);
		ptrace(PTRACE_CONT, pid, nullptr, nullptr);
	}
	while (WIFSTOPPED(st = reap(pid, nullptr))) {
		int sig = 0;
		if (st >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
			char path[64], line[256];
			snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
			if (FILE *f = fopen(path, "r")) {
				while (fgets(line, sizeof line, f))
					if (strncmp(line, "VmHWM:", 6) == 0)
						kib = atol(line + 6);
				fclose(f);
			}
		} else {
			sig = WSTOPSIG(st);
		}
		ptrace(PTRACE_CONT, pid, nullptr, (void *)(long)sig);
	}
	return kib;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t m = v.size() / 2;
	return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

off_t file_size(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// What a command wrote: its size and a hash of its bytes, so that outputs can
// be compared without keeping them.
struct Digest {
	uint64_t size = 0, hash = 0xcbf29ce484222325; // FNV-1a
	bool operator==(const Digest &) const = default;
};

// Runs CMD on IN once, reading what it writes through a pipe.
Digest digest(const std::string &cmd, const std::string &in, int *status)
{
	int p[2];
	if (pipe(p) != 0) {
		perror("pipe");
		exit(2);
	}
	pid_t pid = start(cmd, in, nullptr, false, p[1]);
	close(p[1]);
	Digest d;
	static unsigned char buf[1 << 16];
	for (ssize_t r; (r = read(p[0], buf, sizeof buf)) != 0;) {
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0) {
			perror("read");
			exit(2);
		}
		d.size += (uint64_t)r;
		for (ssize_t i = 0; i < r; i++)
			d.hash = (d.hash ^ buf[i]) * 0x100000001b3;
	}
	close(p[0]);
	int st = reap(pid, nullptr);
	*status = exit_status(st);
	return d;
}

// The I/O floor, run as a process of its own: reads standard input to the
// end and writes BYTES bytes, in the block sizes mapgen uses.
int io_floor(const char *bytes)
{
	static char in[64 * 1024], out[128 * 1024];
	memset(out, '\n', sizeof out);
	while (read(0, in, sizeof in) > 0)
		;
	for (long long left = atoll(bytes); left > 0;) {
		ssize_t w = write(1, out, (size_t)std::min<long long>(left, sizeof out));
		if (w <= 0)
			return 1;
		left -= w;
	}
	return 0;
}

const char usage_text[] =
	"Usage: mapgen_bench [OPTION]... MAPGEN\n"
	"Time the command MAPGEN (A) against a second command (B) on generated case\n"
	"streams, the two alternately, and print median CPU and wall seconds, peak\n"
	"memory and the ratios A/B.\n"
	"\n"
	"  --vs OTHER     B is OTHER (default: the plain reading beside this program)\n"
	"  --alone        time A alone\n"
	"  --runs N       runs of each command on each stream (default 5)\n"
	"  --only STREAM  one stream: max-n, small-n, mixed, zero, 1k or big\n"
	"  --quick        a hundredth of each large stream, to check the benchmark\n"
	"  --floor        also time the I/O floor, and A's ratio to it\n"
	"  --help         print this help and exit\n";

[[noreturn]] void usage(const char *why, const std::string &what = "")
{
	fprintf(stderr, "mapgen_bench: %s%s\nTry 'mapgen_bench --help'.\n", why, what.c_str());
	exit(2);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 3 && strcmp(argv[1], "--io-floor") == 0)
		return io_floor(argv[2]);
	int runs = 5;
	bool quick = false, floor = false, alone = false;
	std::string cmd, vs, only;
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		bool more = i + 1 < argc;
		if (a == "--runs" && more) {
			char *end;
			errno = 0;
			long r = strtol(argv[++i], &end, 10);
			if (end == argv[i] || *end || errno || r < 1 || r > 1000)
				usage("--runs takes a number from 1 to 1000, not ", argv[i]);
			runs = (int)r;
		} else if (a == "--quick") {
			quick = true;
		} else if (a == "--floor") {
			floor = true;
		} else if (a == "--only" && more) {
			only = argv[++i];
		} else if (a == "--vs" && more) {
			vs = argv[++i];
		} else if (a == "--alone") {
			alone = true;
		} else if (a == "--help") {
			fputs(usage_text, stdout);
			return fclose(stdout) != 0;
		} else if (a.size() && a[0] == '-') {
			usage("unknown option or missing value: ", a);
		} else if (cmd.empty()) {
			cmd = a;
		} else {
			usage("one command to measure, and --vs for a second: ", a);
		}
	}
	if (cmd.empty())
		usage("no command to measure");
	if (alone && !vs.empty())
		usage("--alone and --vs exclude each other");
	// The floor is this program, started again; the plain reading is built
	// beside it.
	char self[PATH_MAX];
	ssize_t selflen = readlink("/proc/self/exe", self, sizeof self - 1);
	if ((floor || (vs.empty() && !alone)) && selflen <= 0)
		usage("cannot find this program's own path");
	std::string floor_cmd = selflen > 0 ? std::string(self, (size_t)selflen) : "";
	if (vs.empty() && !alone)
		vs = floor_cmd.substr(0, floor_cmd.rfind('/') + 1) + "mapgen_plain";
	for (const std::string &c : {cmd, vs})
		if (!c.empty() && !runnable(c))
			usage("cannot run ", c);

	// --quick: a hundredth of each large stream, a check that the bench works.
	long scale = quick ? 100 : 1;
	struct Stream {
		const char *name;
		long ncases;
		int lo, hi; // the range of counts
		std::pair<long long, long long> (*pair)(Rng &);
		int runs; // 0: the default
	} streams[] = {
		{"max-n", 20000 / scale, 111, 111, small_values, 0},
		{"small-n", 1500000 / scale, 1, 5, small_values, 0},
		{"mixed", 40000 / scale, 1, 111, wide_values, 0},
		{"zero", 0, 0, 0, small_values, std::max(runs, 201)},
		// Memory must not grow with the input: a kilobyte against 200 MB
		// (2 MB with --quick).
		{"1k", 2, 111, 111, small_values, 1},
		{"big", 8000000 / scale, 1, 5, small_values, 1},
	};
	if (!only.empty() && std::none_of(std::begin(streams), std::end(streams),
					  [&](const Stream &s) { return only == s.name; }))
		usage("no such stream: ", only);

	const char *tmp = getenv("TMPDIR");
	snprintf(tmp_dir, sizeof tmp_dir, "%s/mapgen-bench-XXXXXX", tmp && *tmp ? tmp : "/tmp");
	if (!mkdtemp(tmp_dir)) {
		fprintf(stderr, "mapgen_bench: %s: %s\n", tmp_dir, strerror(errno));
		*tmp_dir = 0;
		return 2;
	}
	atexit(remove_temporaries);
	for (int sig : {SIGINT, SIGTERM, SIGHUP})
		signal(sig, remove_and_die);
	snprintf(tmp_in, sizeof tmp_in, "%s/stream.in", tmp_dir);
	std::string in = tmp_in;

	printf("A: %s\n", cmd.c_str());
	if (!vs.empty())
		printf("B: %s\n", vs.c_str());
	printf("%-8s %8s %8s %8s %8s %9s %9s", "stream", "in MB", "out MB", "cpu s", "wall s",
	       "out MB/s", "peak KiB");
	if (!vs.empty())
		printf(" %8s %8s %9s %9s %9s", "B cpu s", "B wall s", "B peak", "cpu A/B",
		       "wall A/B");
	if (floor)
		printf(" %9s %9s", "floor cpu", "A/floor");
	printf("\n");
	bool failed = false;
	for (auto &s : streams) {
		if (!only.empty() && only != s.name)
			continue;
		write_stream(in, s.ncases, s.lo, s.hi, s.pair, (uint64_t)(&s - streams) + 1);
		// One run for the output's size and hash (to compare A with B); it
		// also warms the page cache.
		int status;
		Digest da = digest(cmd, in, &status);
		double out_mb = (double)da.size / 1e6;
		if (status != 0) {
			fprintf(stderr, "%s: %s exited with %d\n", s.name, cmd.c_str(), status);
			failed = true;
		}
		if (!vs.empty() && !(digest(vs, in, &status) == da)) {
			fprintf(stderr, "%s: the two commands wrote different output\n", s.name);
			failed = true;
		}
		std::string io = floor_cmd + " --io-floor " + std::to_string(da.size);
		int n = s.runs ? s.runs : runs;
		std::vector<double> cpu, wall, bcpu, bwall, rcpu, rwall, fcpu, rfloor;
		long rss = peak_kib(cmd, in), brss = vs.empty() ? 0 : peak_kib(vs, in);
		for (int r = 0; r < n; r++) {
			Sample a = run(cmd, in, "/dev/null");
			cpu.push_back(a.cpu);
			wall.push_back(a.wall);
			// Process CPU time is counted in clock ticks: keep the ratios
			// finite for runs too short to register.
			if (!vs.empty()) {
				Sample b = run(vs, in, "/dev/null");
				bcpu.push_back(b.cpu);
				bwall.push_back(b.wall);
				rcpu.push_back(std::max(a.cpu, 1e-3) / std::max(b.cpu, 1e-3));
				rwall.push_back(a.wall / b.wall);
			}
			if (floor) {
				Sample f = run(io, in, "/dev/null");
				fcpu.push_back(f.cpu);
				rfloor.push_back(std::max(a.cpu, 1e-3) / std::max(f.cpu, 1e-3));
			}
		}
		double w = median(wall);
		printf("%-8s %8.1f %8.1f %8.3f %8.4f %9.0f %9ld", s.name,
		       (double)file_size(in) / 1e6, out_mb, median(cpu), w, out_mb / w, rss);
		if (!vs.empty())
			printf(" %8.3f %8.4f %9ld %9.3f %9.3f", median(bcpu), median(bwall), brss,
			       median(rcpu), median(rwall));
		if (floor)
			printf(" %9.3f %9.2f", median(fcpu), median(rfloor));
		printf("\n");
		fflush(stdout);
		unlink(in.c_str());
	}
	return failed ? 1 : 0;
}
