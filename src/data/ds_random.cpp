// The random index of the data structures' shuffles.
#include "data/ds_random.h"

#include "core/random.h"

int32_t Ds_RandomIndex(int32_t n) {
  return int32_t(Random_Index(n));
}
