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
// requests ahead miss. Requests never fault, so a recorded record that has since been
// freed costs nothing but the request.
class WalkHint {
 public:
  // What one step met: the link it followed and the part of the record it read.
  struct Step {
    const void* link = nullptr;
    const void* record = nullptr;
  };

  // The hint of the list at `list`, made on first use; good for the process's life.
  static WalkHint& For(const void* list);

  // What the last walk met `kAhead` steps after step `at` (nulls past its end).
  Step Ahead(size_t at) const {
    const size_t n = at + kAhead;
    return n < order_.size() ? order_[n] : Step{};
  }
  // Records what step `at` met (a walk begun inside another walk of the same list may
  // have shortened the record; the steps it no longer reaches go unrecorded).
  void Visit(size_t at, const void* link, const void* record) {
    if (at < order_.size()) {
      order_[at] = Step{link, record};
    } else if (at == order_.size()) {
      order_.push_back(Step{link, record});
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
  std::vector<Step> order_;
};

// Asks for every cache line the `length` bytes from `at` lie on (nothing when null).
inline void WalkHint_Prefetch(const void* at, size_t length) {
  if (!at) return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~uintptr_t(63);
  const uintptr_t last = reinterpret_cast<uintptr_t>(at) + length - 1;
  for (uintptr_t p = first; p <= last; p += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(p));
}
