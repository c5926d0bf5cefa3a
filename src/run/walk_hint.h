// The order each long linked walk of the frame met its records in, kept so that the
// next walk of the same list can ask for the records it is about to reach ahead of time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A walk of 10^5 instances that lie all over memory waits on every link it follows;
// with the order of the last walk at hand, the records some steps ahead are
// requested while this one is acted on. The walk itself still follows the links, so a
// list changed since (or during) the walk is walked exactly as before; only the
// requests ahead miss. Requests never fault, so a recorded instance that has since been
// freed costs nothing but the request. Each walk records the address of the field it
// reads first in each instance (vm/instance.h), taken while the instance is alive: a
// member of a recorded instance named after it was freed would be undefined.
class WalkHint {
 public:
  // The hint of the list at `list`, made on first use; good for the process's life.
  static WalkHint& For(const void* list);

  // What the last walk recorded `kAhead` steps after step `at` (null past its end).
  const void* Ahead(size_t at) const {
    const size_t n = at + kAhead;
    return n < order_.size() ? order_[n] : nullptr;
  }
  // Records the field step `at` met (a walk begun inside another walk of the same
  // list may have shortened the record; the steps it no longer reaches go unrecorded).
  // An unchanged step is not written again, so that walking an unchanged list reads its
  // record without dirtying it.
  void Visit(size_t at, const void* field) {
    if (at < order_.size()) {
      if (order_[at] != field) order_[at] = field;
    } else if (at == order_.size()) {
      order_.push_back(field);
    }
  }
  // A walk of `steps` steps ended: what the last one met beyond them goes.
  void End(size_t steps) {
    if (steps < order_.size()) order_.resize(steps);
  }

  // Far enough ahead to cover a miss to memory with a few dozen instances of work
  // (24 steps beat 12 and 40 over 10^5 instances).
  static constexpr size_t kAhead = 24;

 private:
  std::vector<const void*> order_;
};
