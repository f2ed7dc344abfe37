// The plain reading as a filter: standard input to standard output.
#include "plain.hpp"

int main()
{
	int status = plain(stdin, stdout);
	return fclose(stdout) != 0 ? 1 : status;
}
