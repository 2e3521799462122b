#include "oxEditString.h"

#include <charconv>
#include <iostream>

namespace {
char editLetter(oxEditSym sym) {
    static const char letters[] = "DNACGTIE";  // symbols -2 .. 5
    return letters[sym + 2];
}
}  // namespace

std::string get_edit(const oxEditVec& edit) {
    std::string text;
    append_edit(text, edit);
    return text;
}

void append_edit(std::string& text, const oxEditVec& edit) {
    char count[24];
    size_t i = 0;
    while (i < edit.size()) {
        size_t runEnd = i;
        while (runEnd < edit.size() && edit[runEnd] == edit[i]) runEnd++;
        if (i > 0) text += '-';
        text.append(count, std::to_chars(count, count + sizeof count, runEnd - i).ptr);
        text += editLetter(edit[i]);
        i = runEnd;
    }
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
