// Long runs of the randomised mutator over many seeds.
#include "core/sanitizer.h"
#include "gc_mutator.h"

namespace {

using gctest::Mutator;

// A Debug build under AddressSanitizer runs each step many times slower: there the long
// runs are fewer and shorter, to end within the test time-out.
#if defined(KV_ADDRESS_SANITIZER) && !defined(NDEBUG)
constexpr uint32_t kMutatorLongRunSeeds = 3, kMutatorLongRunSteps = 1500;
#else
constexpr uint32_t kMutatorLongRunSeeds = 20, kMutatorLongRunSteps = 5000;
#endif

TEST_P(Mutator, LongRuns) {
  for (uint32_t seed = 100; seed < 100 + kMutatorLongRunSeeds; ++seed) {
    Run(seed, kMutatorLongRunSteps);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Frees, Mutator, gctest::EveryWayOfFreeing(), gctest::FreesName);

}  // namespace
