/*
 * Hands the process's arguments to process_entry and returns its exit code.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { return tessaly::process_entry(argc, argv); }
