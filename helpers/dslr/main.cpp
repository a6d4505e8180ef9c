/*
 * Runs the shared helper for the one make chosen at build time.
 */
#include "bridge.h"

#ifndef DSLR_MAKE
#error "DSLR_MAKE names the make: kCanon or kNikon"
#endif

int main() { return dslr::helper_main(dslr::DSLR_MAKE); }
