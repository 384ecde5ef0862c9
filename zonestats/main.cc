/*
 * Hands the command line to zonestats::run and returns its exit status.
 */
#include "zonestats/driver.h"

int main(int argc, char** argv) { return zonestats::run(argc, argv); }
