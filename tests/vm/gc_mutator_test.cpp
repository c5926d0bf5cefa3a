// The randomised mutator, a bounded number of seeded steps (longer runs are in the
// slow tests).
#include "gc_mutator.h"

namespace {

using gctest::Mutator;

TEST_P(Mutator, NothingReachableIsFreedAndEverythingUnreachableIs) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    Run(seed, 1500);
    if (HasFatalFailure()) return;
  }
}

// Long enough for collections whose sweep and compaction run over many steps while
// holders not yet promoted take new references (seed 100 reaches that within its first
// 1,200 steps).
TEST_P(Mutator, SlicedSweepAndCompactionKeepWhatIsReachable) {
  for (uint32_t seed = 100; seed <= 102; ++seed) {
    Run(seed, 4000);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Frees, Mutator, gctest::EveryWayOfFreeing(), gctest::FreesName);

}  // namespace
