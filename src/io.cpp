// The input and the output (io.h): fixed buffers, plain read(2) and
// write(2), nothing allocated. Standard output goes out when its buffer
// holds OUTSPAN bytes and before every read, so that a coprocess sees each
// program before mapgen waits for more input; standard error's lines go
// out right after the programs before them.
#include "io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "64-bit file offsets");

unsigned char ibuf[IBUFSZ + 1];
const unsigned char *ip = ibuf, *ie = ibuf;
input_places in = {0, false, 1, 0, 0, 0, 0, {}, 0};
output_buffer out;
error_buffer err;

// Writes LEN bytes at P to descriptor FD; false, with errno set, on failure.
static bool write_all(int fd, const char *p, size_t len)
{
	while (len > 0) {
		ssize_t w = write(fd, p, len);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0) {
			errno = w < 0 ? errno : EIO;
			return false;
		}
		p += w;
		len -= (size_t)w;
	}
	return true;
}

bool flush_err(void)
{
	bool ok = write_all(2, err.buf, err.len);
	err.len = 0;
	return ok;
}

void die(const char *what, int e)
{
	(void)flush_err();
	dprintf(2, "mapgen: %s: %s\n", what, strerror(e));
	exit(1);
}

void flush_out(void)
{
	if (!write_all(1, out.buf, out.len))
		die("write error", errno);
	out.len = 0;
	if (!flush_err())
		exit(1);
}

void message(const char *fmt, ...)
{
	if (sizeof err.buf - err.len < MSGMAX)
		flush_out();
	va_list ap;
	va_start(ap, fmt);
	int len = vsnprintf(err.buf + err.len, MSGMAX - 1, fmt, ap); // room for the newline
	va_end(ap);
	err.len += std::min<size_t>(len < 0 ? 0 : (size_t)len, MSGMAX - 2);
	err.buf[err.len++] = '\n';
}

// A standard output that was closed from the start is no failure when nothing
// had to be written (a write would have failed first).
void close_out(void)
{
	if (close(1) != 0 && errno != EBADF)
		die("write error", errno);
}

void put_and_exit(const char *text)
{
	out.len = strlen(text);
	memcpy(out.buf, text, out.len);
	flush_out();
	close_out();
	exit(0);
}

bool refill(void)
{
	if (in.eof)
		return false;
	flush_out();
	in.base += (uint64_t)(ie - ibuf);
	ssize_t r;
	do
		r = read(0, ibuf, IBUFSZ);
	while (r < 0 && errno == EINTR);
	if (r < 0)
		die("read error", errno);
	ip = ibuf;
	ie = ibuf + r;
	ibuf[r] = 0;
	in.eof = r == 0;
	return r > 0;
}

int peek(void)
{
	return ip < ie || refill() ? *ip : -1;
}

void take(void)
{
	if (*ip++ == '\n') {
		in.line++;
		in.linestart = in.base + (uint64_t)(ip - ibuf);
	}
}

void start_token(void)
{
	in.tok = in.base + (uint64_t)(ip - ibuf);
	in.echolen = 0;
}

void take_into_token(int c)
{
	if (in.echolen++ < ECHOMAX)
		in.echo[in.echolen - 1] = (unsigned char)c;
	take();
}

void give_back_input(void)
{
	struct stat st;
	if (ie == ip)
		return;
	if (fstat(0, &st) != 0)
		die("seek error", errno);
	if (S_ISREG(st.st_mode) && lseek(0, -(off_t)(ie - ip), SEEK_CUR) < 0)
		die("seek error", errno);
}
