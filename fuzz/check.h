// Checks shared by the fuzz targets: a finding prints what led to it and
// aborts, so that libFuzzer keeps the input.
#ifndef PBK_FUZZ_CHECK_H
#define PBK_FUZZ_CHECK_H

#include <string>

#include "harness.h"

namespace pbk_fuzz {

// Aborts with the harness's call sequence when the model disagreed.
void require_agreement(const pbk_model::Harness& h, bool agreed);

// Aborts unless the library's snapshot and resume record of the harness's
// context parse and agree with each other: the counts, the current index and
// the current track match the play order they list.
void require_consistent_snapshot(const pbk_model::Harness& h);

}  // namespace pbk_fuzz

#endif
