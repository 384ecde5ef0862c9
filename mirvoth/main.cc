/*
 * Hands the command line to mirvoth::run and exits with its status.
 */
#include "mirvoth/driver.h"

int main(int argc, char** argv) { return mirvoth::run(argc, argv); }
