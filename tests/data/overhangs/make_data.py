#!/usr/bin/env python3
"""Writes reads.fa and contigs.fa of this folder, seeded: a small set whose
reads hang over contig ends, with N in reads and contigs, and reads on
contigs that occur several times (copies and a reverse complement)."""
import random

rng = random.Random(7)
COMPLEMENT = str.maketrans("ACGTN", "TGCAN")


def bases(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


def revcomp(s):
    return s.translate(COMPLEMENT)[::-1]


def noisy(s):
    out = []
    for b in s:
        r = rng.random()
        if r < 0.01:
            out.append(rng.choice("ACGT"))
        elif r < 0.015:
            continue
        elif r < 0.02:
            out.append(b + rng.choice("ACGT"))
        elif r < 0.03:
            out.append("N")
        else:
            out.append(b)
    return "".join(out)


# The genome the reads come from: each contig lies in it between flanks the
# contigs lack, so that reads from around an end hang over it.
flank = 60
pieces = {
    "long_with_n": bases(300) + "NNNNN" + bases(200) + "N" + bases(150),
    "repeat": bases(320),
    "short": bases(45),
    "n_ends": "NN" + bases(250) + "NNN",
}
genome = ""
where = {}
for name, piece in pieces.items():
    genome += bases(flank)
    where[name] = (len(genome), len(genome) + len(piece))
    genome += piece
genome += bases(flank)

contigs = [
    pieces["long_with_n"],
    pieces["repeat"],
    pieces["short"],
    pieces["repeat"],
    pieces["n_ends"],
    revcomp(pieces["repeat"]),
    "A",
    pieces["repeat"],
]

reads = []
for name, (start, end) in where.items():
    for _ in range(40):
        length = rng.choice([60, 80, 100])
        # Around either end, or inside where the contig is long enough.
        at = rng.choice([start - length + 15, end - 15, rng.randrange(start - 30, max(start - 29, end - length + 30))])
        read = noisy(genome[max(at, 0):at + length])
        reads.append(revcomp(read) if rng.random() < 0.5 else read)
reads += [bases(80) for _ in range(15)]
reads.append("N" * 30 + bases(40))

with open("contigs.fa", "w") as out:
    for i, c in enumerate(contigs):
        out.write(">contig%d\n%s\n" % (i, c))
with open("reads.fa", "w") as out:
    for i, r in enumerate(reads):
        out.write(">read%d\n%s\n" % (i, r))
