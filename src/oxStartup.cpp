// The process-wide objects that announce themselves at start-up. They are
// defined in this one unit so that their construction order, and so the
// order of their console lines, is fixed: the three shared aligners first,
// then the error model. Standard output is tracked before either prints.
#include <cmath>
#include <iostream>

#include "oxAlign.h"
#include "oxOutputFile.h"
#include "oxState.h"

namespace {
const int maxWindow = 1500;
const int maxMergeWindow = 3000;
const int maxRead = 1500;
const double startMismatch = 0.01;
const double startIndel = 0.01;

oxErrorModel startErrorModel() {
    std::cout << "init oxError Model" << std::endl;
    const oxErrorModel model = {startMismatch, startIndel, std::log(startMismatch), std::log(startIndel),
                                std::log(1 - 3 * startMismatch)};
    std::cout << "base insertion prob: " << model.m_indel << "\tbase deletion prob: " << model.m_indel
              << "\tmismatch prob: " << model.m_mismatch << std::endl;
    return model;
}

// Before the first line, so that a failed write of any of them is known.
const bool standardOutputTracked = (oxTrackStandardOutput(), true);
}  // namespace

oxAlign oxAlign::aligner(maxWindow, maxRead, def_costs);
oxAlign oxAlign::merge_aligner(maxMergeWindow, maxRead, def_costs);
oxAlign oxAlign::edit_aligner(maxWindow, maxRead, def_costs);
oxErrorModel errorModel = startErrorModel();
