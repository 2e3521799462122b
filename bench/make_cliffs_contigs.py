#!/usr/bin/env python3
"""Writes the input pairs of the many-contig benchmark cases, seeded, so that
every run of one version makes the same files.

Usage: make_cliffs_contigs.py OUT_DIR

Cases (each a folder with reads.fa and contigs.fa):
  short25   30,000 reads of 100 bp against 200,000 contigs of 25 bases tiling
            a random 5 Mbp genome the reads come from
  single1   9,000 reads of 100 bp against 1,000,000 one-base contigs
  copies    30,000 reads of 100 bp from a 400-base sequence against 1,000
            identical copies of it
Reads carry 1% substitutions and come from both strands.
"""
import os
import random
import sys

BASES = "ACGT"
COMPLEMENT = str.maketrans("ACGT", "TGCA")
READ_LENGTH = 100
SUBSTITUTION_RATE = 0.01


def random_sequence(rng, n):
    return "".join(rng.choice(BASES) for _ in range(n))


def noisy_read(rng, source):
    start = rng.randrange(len(source) - READ_LENGTH + 1)
    read = list(source[start:start + READ_LENGTH])
    for i in range(len(read)):
        if rng.random() < SUBSTITUTION_RATE:
            read[i] = rng.choice([b for b in BASES if b != read[i]])
    read = "".join(read)
    if rng.random() < 0.5:
        read = read.translate(COMPLEMENT)[::-1]
    return read


def write_fasta(path, prefix, sequences):
    with open(path, "w") as out:
        for i, seq in enumerate(sequences):
            out.write(">%s%d\n%s\n" % (prefix, i, seq))


def write_case(root, name, reads, contigs):
    folder = os.path.join(root, name)
    os.makedirs(folder, exist_ok=True)
    write_fasta(os.path.join(folder, "reads.fa"), "r", reads)
    write_fasta(os.path.join(folder, "contigs.fa"), "c", contigs)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    rng = random.Random(42)

    tile, tiles = 25, 200000
    genome = random_sequence(rng, tile * tiles)
    write_case(root, "short25", [noisy_read(rng, genome) for _ in range(30000)],
               [genome[i * tile:(i + 1) * tile] for i in range(tiles)])

    genome = random_sequence(rng, 1000000)
    write_case(root, "single1", [noisy_read(rng, genome) for _ in range(9000)], list(genome))

    copy = random_sequence(rng, 400)
    write_case(root, "copies", [noisy_read(rng, copy) for _ in range(30000)], [copy] * 1000)


if __name__ == "__main__":
    main()
