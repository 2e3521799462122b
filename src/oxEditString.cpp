#include "oxEditString.h"

#include <iostream>

namespace {
char editLetter(oxEditSym sym) {
    static const char letters[] = "DNACGTIE";  // symbols -2 .. 5
    return letters[sym + 2];
}
}  // namespace

std::string get_edit(const oxEditVec& edit) {
    std::string text;
    size_t i = 0;
    while (i < edit.size()) {
        size_t runEnd = i;
        while (runEnd < edit.size() && edit[runEnd] == edit[i]) runEnd++;
        if (!text.empty()) text += '-';
        text += std::to_string(runEnd - i);
        text += editLetter(edit[i]);
        i = runEnd;
    }
    return text;
}

void print_edit(const oxEditVec& edit) {
    if (edit.empty()) {
        std::cout << "Empty.\n";
        return;
    }
    std::cout << get_edit(edit) << std::endl;
}

void print_bases(const oxBaseVec* vec) {
    std::string line;
    line.reserve(vec->size());
    for (size_t i = 0; i < vec->size(); i++) {
        ox_assert((*vec)[i] <= (int)nBases);
        line += (*vec)[i] == nBases ? '.' : char('1' + (*vec)[i]);
    }
    std::cout << line << std::endl;
}
