/*
 * Entry point: hands the command line to SELVIRN, returning its status.
 */
#include "selvirn/driver.h"

int main(int argc, char** argv) { return selvirn::run(argc, argv); }
