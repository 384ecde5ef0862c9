/*
 * Program entry; passes the arguments to LOBRADE's driver and returns its status.
 */
#include "lobrade/driver.h"

int main(int argc, char** argv) { return lobrade::run(argc, argv); }
