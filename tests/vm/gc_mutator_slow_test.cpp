// Long runs of the randomised mutator over many seeds.
#include "gc_mutator.h"

namespace {

using gctest::Mutator;

TEST_P(Mutator, LongRuns) {
  for (uint32_t seed = 100; seed < 120; ++seed) {
    Run(seed, 5000);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Frees, Mutator, gctest::EveryWayOfFreeing(), gctest::FreesName);

}  // namespace
