// Text forms of edit vectors and base vectors.
//
// Edit symbols: -2 D (read base dropped), -1 N (read base kept against the
// next sequence position), 0..3 A C G T (never produced by the aligner),
// 4 I (the read lacks the next sequence base), 5 E (never produced).
#ifndef OX_EDIT_STRING_H
#define OX_EDIT_STRING_H

#include <string>

#include "oxCommon.h"

enum oxEditSymbol : oxEditSym {
    EDIT_DROP = -2,
    EDIT_KEEP = -1,
    EDIT_INSERT = 4,
};

// Runs of equal symbols as count and letter, joined by "-": 3N-1I-2N.
std::string get_edit(const oxEditVec& edit);
// The same text appended to text.
void append_edit(std::string& text, const oxEditVec& edit);
// The text form on a line of its own ("Empty." for an empty edit).
void print_edit(const oxEditVec& edit);
// The bases as digits 1..4 for A..T and "." for code 4, on one line.
void print_bases(const oxBaseVec* vec);

#endif
