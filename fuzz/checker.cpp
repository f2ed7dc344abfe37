// The checker of --check for the fuzz target, its globals in the sections
// that the harness restores before each run (see harness.cpp).
#pragma clang section bss = ".mapgen.bss" data = ".mapgen.data"
#include "../src/check.cpp"
