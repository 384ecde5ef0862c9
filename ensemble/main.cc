/*
 * Passes the arguments to ensemble::run, whose result is the exit status.
 */
#include "ensemble/driver.h"

int main(int argc, char** argv) { return ensemble::run(argc, argv); }
