// The main of every sys_add_benchmark executable that has no main of its own.
#include "testing/sysbench/run.h"

int main(int argc, char** argv) { return sysbench::RunBenchmarks(argc, argv); }
