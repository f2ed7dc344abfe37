// The plain reading as a filter: standard input to standard output, as
// mapgen, or with --fit as mapgen --fit.
#include "plain.hpp"

#include <cstring>

int main(int argc, char **argv)
{
	bool fit = argc > 1 && strcmp(argv[1], "--fit") == 0;
	int status = plain(stdin, stdout, fit);
	return fclose(stdout) != 0 ? 1 : status;
}
