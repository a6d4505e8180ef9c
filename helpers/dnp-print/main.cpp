// rxprint: the DNP strip helper. Prints the booth's 4 × 6 in print image on a CUPS queue of a DNP
// RX1 printer (rxprint_command.h describes the command line); exits 0 only when the job was accepted.
#include <string>
#include <vector>

#include "rxprint_cups.h"

int main(int argc, char** argv) { return dnp_print::run(std::vector<std::string>(argv + 1, argv + argc)); }
