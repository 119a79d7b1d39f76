/*
 * Hands the command line to process_entry and returns its result as the exit status.
 */
#include "lib/run.hpp"

int main(int argc, char** argv) { return tessaly::process_entry(argc, argv); }
