/*
 * Hands the command line to drawmap::run and exits with its status.
 */
#include "drawmap/driver.h"

int main(int argc, char** argv) { return drawmap::run(argc, argv); }
