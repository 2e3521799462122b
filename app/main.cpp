// asmgrade <read_fasta_file> <contig_fasta_file> [1]
#include "asmgradeCommand.h"

// Runs asmgrade on its own, with empty hooks that asmgradeCommand skips.
int main(int argc, char** argv) { return asmgradeCommand(argc, argv, asmgradeHooks()); }
