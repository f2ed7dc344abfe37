/* The yardstick of the benchmark: mapgen as a straightforward C program
 * would have it, scanf reading each number, printf writing each line, and
 * every step scanning every slot. It takes well-formed input only, and
 * checks nothing. */
#include <stdio.h>

static int a[111], b[111];

int main(void)
{
	int n, mx = 0, indexx = 0;
	while (scanf("%d", &n) == 1 && n != 0) {
		for (int i = 0; i < n; i++) {
			if (scanf("%d %d", &a[i], &b[i]) != 2)
				return 1;
			a[i] += 1000;
		}
		printf("NUM 1000\nADD\n");
		for (int s = 0; s < n; s++) {
			mx = -1;
			for (int i = 0; i < n; i++)
				if (a[i] > mx) {
					mx = a[i];
					indexx = i;
				}
			printf("DUP\nNUM %d\nDIV\nNUM %d\nMUL\nSUB\n", mx, a[indexx] - b[indexx]);
			a[indexx] = b[indexx];
		}
		printf("END\n\n");
	}
	return 0;
}
