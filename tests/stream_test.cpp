// mapgen among other processes: as a coprocess on pipes, and sharing a file
// with the next reader.
#include "support.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Reads from FD until WANT bytes have come or SECONDS pass.
std::string read_for(int fd, size_t want, int seconds)
{
	std::string got;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	while (got.size() < want) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			until - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			break;
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, (int)left.count()) <= 0)
			continue;
		char buf[4096];
		ssize_t r = read(fd, buf, sizeof buf);
		if (r <= 0)
			break;
		got.append(buf, (size_t)r);
	}
	return got;
}

TEST(Stream, AnswersEachCaseBeforeWaitingForMore)
{
	// With --check, a wrong case's verdict comes with its program.
	int to[2], from[2], err[2];
	ASSERT_EQ(pipe(to), 0);
	ASSERT_EQ(pipe(from), 0);
	ASSERT_EQ(pipe(err), 0);
	std::vector<std::string> cmd = command({"--check"});
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		dup2(to[0], 0);
		dup2(from[1], 1);
		dup2(err[1], 2);
		for (int fd : {to[0], to[1], from[0], from[1], err[0], err[1]})
			close(fd);
		exec_command(cmd);
	}
	close(to[0]);
	close(from[1]);
	close(err[1]);
	const std::string p_2 = head + tail, wrong = head + step(0, -4) + tail;
	const std::string verdict = "mapgen: <stdin>:3:3: case 3, pair 1: key -1000 divides by 0";

	ASSERT_EQ(write(to[1], "1 5 7\n", 6), 6);
	EXPECT_EQ(read_for(from[0], p57.size(), 10), p57);
	ASSERT_EQ(write(to[1], "-2\n", 3), 3);
	EXPECT_EQ(read_for(from[0], p_2.size(), 10), p_2);
	ASSERT_EQ(write(to[1], "1 -1000 4\n", 10), 10);
	EXPECT_EQ(read_for(from[0], wrong.size(), 10), wrong);
	std::string line = read_for(err[0], verdict.size(), 10), more = line;
	while (!more.empty() && line.back() != '\n')
		line += more = read_for(err[0], 1, 10);
	EXPECT_EQ(line.substr(0, verdict.size()), verdict);
	EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
	ASSERT_EQ(write(to[1], "0\n", 2), 2);
	close(to[1]);
	EXPECT_EQ(read_for(from[0], 1, 10), "");
	int st;
	ASSERT_EQ(waitpid(pid, &st, 0), pid);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 3);
	close(from[0]);
	close(err[0]);
}

TEST(Stream, RefusesACaseTooLongOnceItsPairsAreSent)
{
	// To tell a case too long from a count that is missing, the tool reads
	// on to the pairs that the count counts, but no further: a coprocess
	// that sends them and waits hears why, before it closes the pipe.
	int to[2], err[2];
	ASSERT_EQ(pipe(to), 0);
	ASSERT_EQ(pipe(err), 0);
	std::vector<std::string> cmd = command({});
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		dup2(to[0], 0);
		dup2(err[1], 2);
		for (int fd : {to[0], to[1], err[0], err[1]})
			close(fd);
		exec_command(cmd);
	}
	close(to[0]);
	close(err[1]);
	std::string text = "200\n";
	for (int i = 0; i < 200; i++)
		text += std::to_string(i) + " 1\n";
	ASSERT_EQ(write(to[1], text.data(), text.size()), (ssize_t)text.size());
	const std::string want = "mapgen: <stdin>:1:1: case 1 has 200 pairs; at most 111 fit "
				 "without --fit: run with --fit for one program of up to 8254 "
				 "pairs; if 200 is not a count, case 1's count is missing\n";
	EXPECT_EQ(read_for(err[0], want.size(), 10), want);
	close(to[1]);
	int st;
	ASSERT_EQ(waitpid(pid, &st, 0), pid);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
	close(err[0]);
}

TEST(Stream, LeavesTheRestOfAFileToTheNextReader)
{
	struct {
		const char *name, *input, *rest;
	} cases[] = {
		{"after a case", "1 5 7\n0\nrest of the file\n", "\nrest of the file\n"},
		{"right after the 0", "0 x", " x"},
		{"a long 0", "-0000 tail", " tail"},
		{"far into the file", nullptr, "\n#end\n"},
	};
	std::string big;
	for (int i = 0; i < 20000; i++)
		big += "1 5 7\n";
	big += "0\n#end\n";
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		int in = memfile(c.input ? c.input : big), out = memfile(""), err = memfile("");
		EXPECT_EQ(run_fds(in, out, err), 0);
		std::string rest;
		char buf[256];
		for (ssize_t r; (r = read(in, buf, sizeof buf)) > 0;)
			rest.append(buf, (size_t)r);
		EXPECT_EQ(rest, c.rest);
		for (int fd : {in, out, err})
			close(fd);
	}
}

TEST(Stream, LeavesTheRestOfAFileOver2GiB)
{
	// A sparse file of 3 GiB, its final 0 near the start: also a 32-bit
	// build must learn what it is and give the rest back.
	const std::string head = "1 5 7\n0\nrest";
	int in = memfile(head), out = memfile(""), err = memfile("");
	ASSERT_EQ(ftruncate(in, 3LL << 30), 0);
	EXPECT_EQ(run_fds(in, out, err), 0);
	EXPECT_EQ(slurp(err), "");
	EXPECT_EQ(slurp(out), p57);
	char buf[5] = {};
	EXPECT_EQ(pread(in, buf, 4, lseek(in, 0, SEEK_CUR)), 4);
	EXPECT_EQ(lseek(in, 0, SEEK_CUR), (off_t)head.find("0\n") + 1);
	EXPECT_STREQ(buf, "\nres");
	for (int fd : {in, out, err})
		close(fd);
}

} // namespace
