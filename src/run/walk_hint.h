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
//
// A list changed since the last walk (instances that left it, joined it or moved in it)
// meets the recorded order shifted by the changes before each step: the walk keeps the
// shift it last found, and where the instance met is not the recorded one at that shift
// it looks for it around that place, so that the requests ahead follow the recorded
// order again after each change instead of lagging behind the walk for the rest of it.
// The order met is then recorded apart from the last one, which the look-up still reads.
class WalkHint {
 public:
  // The hint of the list at `list`, made on first use; good for the process's life.
  static WalkHint& For(const void* list);

  // What the last walk recorded `kAhead` steps after what it recorded where step `at`
  // is now (null past its end).
  const void* Ahead(size_t at) const {
    const size_t n = at + size_t(shift_) + kAhead;
    return n < last_.size() ? last_[n] : nullptr;
  }
  // Records the field of the instance step `at` met (a walk begun inside another walk of the same
  // list may have shortened the record; the steps it no longer reaches go unrecorded).
  // While the walk meets what the last one met, the record is read without being
  // written, so that walking an unchanged list does not dirty it.
  void Visit(size_t at, const void* instance) {
    if (!diverged_) {
      // No step has differed yet, so there is no shift.
      if (at < last_.size()) {
        if (last_[at] == instance) return;
        Diverge(at);
      } else {
        // Past the end of the last walk: the record grows.
        if (at == last_.size()) last_.push_back(instance);
        return;
      }
    }
    const size_t seen = at + size_t(shift_);
    const bool same = seen < last_.size() && last_[seen] == instance;
    if (at < next_.size()) {
      next_[at] = instance;
    } else if (at == next_.size()) {
      next_.push_back(instance);
    }
    if (!same) Realign(at, instance);
  }
  // A walk of `steps` steps ended: what it met becomes the record, and what the last
  // one met beyond them goes.
  void End(size_t steps);

  // Far enough ahead to cover a miss to memory with a few dozen instances of work
  // (24 steps beat 12 and 40 over 10^5 instances).
  static constexpr size_t kAhead = 24;
  // How far around the place at the present shift an instance is looked for: near at
  // first (a change moves what follows it by a place or two; an instance that joined or
  // moved here is found nowhere, and the one after it usually is), farther once a few
  // searches in a row found nothing (a run of instances that left or joined together).
  static constexpr ptrdiff_t kNearReach = 16;
  static constexpr ptrdiff_t kFarReach = 1024;
  static constexpr uint32_t kNearSearches = 4;
  // The most steps between two searches while none finds anything.
  static constexpr uint32_t kLongestGap = 4096;

 private:
  // The first step that differs: the steps before it go into the new record.
  void Diverge(size_t at);
  // Finds the instance around where the present shift puts it, nearest first, and takes
  // the shift it is at; a search that finds nothing keeps the shift, and after several
  // in a row the searches come rarer (a list reordered as a whole), so that a walk that
  // meets little of the record costs few compares a step.
  void Realign(size_t at, const void* instance);

  std::vector<const void*> last_;
  std::vector<const void*> next_;
  // Where the last walk met the instance this one meets at step s: s + shift_.
  ptrdiff_t shift_ = 0;
  bool diverged_ = false;
  uint32_t failedSearches_ = 0;
  uint32_t searchGap_ = 0;
  uint32_t stepsBeforeSearch_ = 0;
};

class CInstance;
struct RoomInstanceList;

// The members of a room's instance list in the order their records lie in memory, for
// passes whose work on an instance reads and writes that instance alone and performs no
// event: such a pass cannot show the order it visits in, and visiting in memory order
// reads the records one after another instead of waiting on a line far away at each link.
//
// The members are taken from a walk along the links, and are known only while the list
// keeps the change number it had then (every link and unlink draws a new one), its count
// and its ends. A walk takes them only when the list is unchanged since the two walks
// before it, so that a list changed once a frame (depth changes, instances made and
// destroyed), which the step's two walks may meet unchanged, costs only the comparison;
// the third walk after a list settles takes them.
class MemoryOrder {
 public:
  // The members of the list at `list`, made on first use; good for the process's life.
  static MemoryOrder& For(const RoomInstanceList* list);

  // The members in memory order, or null when they are not known for the list as it is
  // (or instances do not live in the instance blocks: sanitizer builds).
  const std::vector<CInstance*>* Members(const RoomInstanceList& list) const;
  // The same members in the list's order; null when the list was re-sorted since they
  // were taken.
  const std::vector<CInstance*>* InListOrder() const { return listKnown_ ? &listOrder_ : nullptr; }
  // The list was just re-sorted with the same members (each one taken out and put back):
  // members known before it are still the members, now in an order not known.
  void Resorted(const RoomInstanceList& list);

  // A walk along the links begins: true when it is to give Met every instance it meets.
  bool Begin(const RoomInstanceList& list);
  void Met(CInstance* instance) { listOrder_.push_back(instance); }
  // The walk that Begin answered `taking` for ended: what it met become the members if the
  // list is still the one it began on.
  void End(const RoomInstanceList& list, bool taking);

  static constexpr uint32_t kSettledWalks = 2;

 private:
  std::vector<CInstance*> listOrder_;
  std::vector<CInstance*> memoryOrder_;
  // The list as its members were taken: known_ false until then.
  bool known_ = false;
  bool listKnown_ = false;
  bool taking_ = false;
  uint64_t takingFrom_ = 0;
  uint64_t change_ = 0;
  int32_t count_ = 0;
  const CInstance* first_ = nullptr;
  const CInstance* last_ = nullptr;
  // The change number the last walk along the links began on, and how many walks
  // before it began on the same.
  uint64_t walked_ = 0;
  uint32_t sameWalks_ = 0;
};
