/*
 * Hands the arguments to venno::run and returns its exit code.
 */
#include "lib/run.h"

int main(int argc, char** argv) { return venno::run(argc, argv); }
