#!/usr/bin/env python3
"""How well asmgrade-compare's flagged windows find damage planted in a reference.

    localisation.py COMPARE_BIN DATA_DIR WORK_DIR [SEEDS] [WINDOW]

DATA_DIR holds ref.fa and reads.fa (for example ../shared/data/ecoli100k;
REFERENCE=genome.fa names another reference, THREADS=N the threads). For
each seed (default 1 to 5) the reference (its first record) is cut at random
places into three contigs (at 40-50%, then 12-18% and 20-30% of its length
further on) and damaged at random places:

  inversion      a stretch of 1-4 kbp reverse-complemented
  deletion       a stretch of 200-1000 bp left out
  substitutions  20 substitutions within 200 bp
  chimeric join  the second contig is two distant pieces of the reference joined
  collapsed      a stretch of 1.5-3 kbp that the reads hold twice (30x of extra
                 reads from it, 0.15% substitutions, both strands) but the
                 assembly once
  junk           a contig of 3-8 kbp of random bases

The command then scores the damaged assembly and the undamaged reference
against the reads (with the extra reads, so the reference holds the collapse
too). A plant is found when a flagged window of its contig lies within 1 kbp
of it; a flagged window within 1 kbp of no plant is a false flag. Prints one Markdown table row per seed and the totals.
"""
import csv
import os
import random
import subprocess
import sys

NEAR = 1000
KINDS = ["inversion", "deletion", "substitutions", "chimeric join", "collapsed", "junk"]
SWAP = {"A": "CGT", "C": "AGT", "G": "ACT", "T": "ACG"}
COMPLEMENT = str.maketrans("ACGT", "TGCA")


def read_fasta(path):
    name, parts, records = None, [], []
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith(">"):
            if name is not None:
                records.append((name, "".join(parts)))
            name, parts = line[1:], []
        else:
            parts.append(line)
    if name is not None:
        records.append((name, "".join(parts)))
    return records


def revcomp(s):
    return s.translate(COMPLEMENT)[::-1]


def noisy_read(rng, genome, start, length, error_rate):
    read = list(genome[start:start + length])
    for k in range(len(read)):
        if rng.random() < error_rate:
            read[k] = rng.choice(SWAP[read[k]])
    read = "".join(read)
    return revcomp(read) if rng.random() < 0.5 else read


def plant(ref, rng):
    """The damaged contigs, the plants as (contig, start, end, kind), the extra
    reads, and the collapsed stretch as a plant on the undamaged reference."""
    n = len(ref)
    a = int(n * rng.uniform(0.40, 0.50))
    b = a + int(n * rng.uniform(0.12, 0.18))
    c = b + int(n * rng.uniform(0.20, 0.30))
    plants = []
    # Contig 1: an inversion, a deletion and a substitution cluster, in that order.
    one = ref[:a]
    inv_len = rng.randint(1000, 4000)
    inv = rng.randint(5000, a // 3 - inv_len)
    one = one[:inv] + revcomp(one[inv:inv + inv_len]) + one[inv + inv_len:]
    plants.append(("c1", inv, inv + inv_len, "inversion"))
    del_len = rng.randint(200, 1000)
    dele = rng.randint(a // 3 + 2000, 2 * a // 3)
    one = one[:dele] + one[dele + del_len:]
    plants.append(("c1", dele, dele, "deletion"))
    sub = rng.randint(2 * a // 3 + 2000, len(one) - 5000)
    bases = list(one)
    for k in rng.sample(range(sub, sub + 200), 20):
        bases[k] = rng.choice(SWAP[bases[k]])
    one = "".join(bases)
    plants.append(("c1", sub, sub + 200, "substitutions"))
    # Contig 2: two distant pieces of the reference joined.
    two = ref[a:b] + ref[c:n]
    plants.append(("c2", b - a, b - a, "chimeric join"))
    # Contig 3: holds once a stretch the reads hold twice.
    three = ref[b:c]
    rep_len = rng.randint(1500, 3000)
    rep = rng.randint(2000, len(three) - rep_len - 2000)
    plants.append(("c3", rep, rep + rep_len, "collapsed"))
    read_length, coverage = 100, 30
    stretch = three[rep:rep + rep_len]
    extra = [noisy_read(rng, stretch, rng.randint(0, rep_len - read_length), read_length, 0.0015)
             for _ in range(rep_len * coverage // read_length)]
    junk_len = rng.randint(3000, 8000)
    junk = "".join(rng.choice("ACGT") for _ in range(junk_len))
    plants.append(("junk", 0, junk_len, "junk"))
    contigs = [("c1", one), ("c2", two), ("c3", three), ("junk", junk)]
    return contigs, plants, extra, ("ref", b + rep, b + rep + rep_len, "collapsed")


def write_fasta(path, records, width=60):
    with open(path, "w") as out:
        for name, seq in records:
            out.write(">" + name + "\n")
            for k in range(0, len(seq), width):
                out.write(seq[k:k + width] + "\n")


def flagged_windows(path):
    windows = []
    for line in open(path):
        contig, start, end, reason = line.rstrip("\n").split("\t")
        windows.append((contig, int(start), int(end), reason))
    return windows


def near(window, plant):
    contig, start, end = window[:3]
    return contig == plant[0] and max(0, plant[1] - end, start - plant[2]) <= NEAR


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    compare, data, work = sys.argv[1:4]
    threads = os.environ.get("THREADS", str(os.cpu_count()))
    seeds = [int(s) for s in sys.argv[4].split(",")] if len(sys.argv) > 4 else [1, 2, 3, 4, 5]
    window = sys.argv[5] if len(sys.argv) > 5 else "1000"
    ref_file = os.environ.get("REFERENCE", "ref.fa")
    ref = read_fasta(os.path.join(data, ref_file))[0][1]
    reads = open(os.path.join(data, "reads.fa")).read()
    os.makedirs(work, exist_ok=True)
    found = {k: 0 for k in KINDS}
    totals = {"false": 0, "windows": 0, "ref_flags": 0, "junk_negative": 0}
    print("| seed | " + " | ".join(KINDS) + " | false flags (of flagged) | false flags on the reference |")
    print("|---" * (len(KINDS) + 3) + "|")
    for seed in seeds:
        rng = random.Random(seed)
        contigs, plants, extra, ref_collapsed = plant(ref, rng)
        folder = os.path.join(work, "seed%d" % seed)
        os.makedirs(folder, exist_ok=True)
        write_fasta(os.path.join(folder, "damaged.fa"), contigs)
        write_fasta(os.path.join(folder, "reference.fa"), [("ref", ref)])
        with open(os.path.join(folder, "reads.fa"), "w") as out:
            out.write(reads)
            for k, r in enumerate(extra):
                out.write(">extra%d\n%s\n" % (k, r))
        subprocess.run([compare, "-t", threads, "-o", os.path.join(folder, "out"), "--window", window,
                        "--bootstrap", "100",
                        os.path.join(folder, "reads.fa"), os.path.join(folder, "damaged.fa"),
                        os.path.join(folder, "reference.fa")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        flags = flagged_windows(os.path.join(folder, "out", "damaged", "flagged.bed"))
        hits = {p[3]: any(near(w, p) for w in flags) for p in plants}
        false = [w for w in flags if not any(near(w, p) for p in plants)]
        ref_flags = [w for w in flagged_windows(os.path.join(folder, "out", "reference", "flagged.bed"))
                     if not near(w, ref_collapsed)]
        for row in csv.DictReader(open(os.path.join(folder, "out", "damaged", "contigs.tsv")), delimiter="\t"):
            if row["contig"] == "junk" and float(row["net_contribution"]) < 0:
                totals["junk_negative"] += 1
        for k in KINDS:
            found[k] += hits[k]
        totals["false"] += len(false)
        totals["windows"] += len(flags)
        totals["ref_flags"] += len(ref_flags)
        print("| %d | " % seed + " | ".join("yes" if hits[k] else "**no**" for k in KINDS)
              + " | %d (of %d) | %d |" % (len(false), len(flags), len(ref_flags)))
        for w in false:
            print("|   | false flag: %s %d-%d %s |" % w, file=sys.stderr)
    print("| all | " + " | ".join("%d/%d" % (found[k], len(seeds)) for k in KINDS)
          + " | %d (of %d) | %d |" % (totals["false"], totals["windows"], totals["ref_flags"]))
    print("\nJunk contig with a negative net contribution: %d of %d runs." % (totals["junk_negative"], len(seeds)))


if __name__ == "__main__":
    main()
