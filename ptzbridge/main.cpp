/*
 * Hands the arguments to ptzbridge::main and returns its exit code.
 */
#include "ptzbridge.h"

int main(int argc, char** argv) { return ptzbridge::main(argc, argv); }
