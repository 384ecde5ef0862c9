/*
 * Entry point that hands the command line to fentisk::run and returns its status.
 */
#include "fentisk/driver.h"

int main(int argc, char** argv) { return fentisk::run(argc, argv); }
