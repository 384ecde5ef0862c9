/*
 * Entry point: passes the command line to quorlan::run, returning its status.
 */
#include "quorlan/driver.h"

int main(int argc, char** argv) { return quorlan::run(argc, argv); }
