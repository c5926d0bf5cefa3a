// The walk hints of the frame's lists, one per list address.
#include "run/walk_hint.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "assets/room.h"
#include "vm/instance.h"

WalkHint& WalkHint::For(const void* list) {
  // A hint may be in use by a walk that an event inside it has started another walk
  // beside, so hints are never dropped: the lists walked are the objects' and the
  // rooms', few and long-lived.
  static std::unordered_map<const void*, std::unique_ptr<WalkHint>> hints;
  std::unique_ptr<WalkHint>& hint = hints[list];
  if (!hint) hint = std::make_unique<WalkHint>();
  return *hint;
}

void WalkHint::Diverge(size_t at) {
  next_.assign(last_.begin(), last_.begin() + ptrdiff_t(std::min(at, last_.size())));
  diverged_ = true;
}

void WalkHint::Realign(size_t at, const void* instance) {
  if (stepsBeforeSearch_ > 0) {
    --stepsBeforeSearch_;
    return;
  }
  const ptrdiff_t base = ptrdiff_t(at) + shift_;
  const ptrdiff_t size = ptrdiff_t(last_.size());
  auto found = [&](ptrdiff_t p) {
    shift_ = p - ptrdiff_t(at);
    failedSearches_ = 0;
    searchGap_ = 0;
  };
  // Nearest first: a change moves the steps after it by a place or two.
  for (ptrdiff_t d = 1; d <= kNearReach; ++d) {
    for (const ptrdiff_t p : {base + d, base - d}) {
      if (p >= 0 && p < size && last_[size_t(p)] == instance) return found(p);
    }
  }
  ++failedSearches_;
  if (failedSearches_ >= kNearSearches) {
    const auto from = last_.begin() + std::clamp<ptrdiff_t>(base - kFarReach, 0, size);
    const auto to = last_.begin() + std::clamp<ptrdiff_t>(base + kFarReach + 1, 0, size);
    const auto hit = std::find(from, to, instance);
    if (hit != to) return found(hit - last_.begin());
    // The gaps between far searches grow by a quarter each time, so that a walk back
    // into the recorded order after a long run of unknown instances is found again soon
    // after it, and a list reordered as a whole costs few compares a step.
    stepsBeforeSearch_ = searchGap_;
    searchGap_ = std::min<uint32_t>(searchGap_ + searchGap_ / 4 + 1, kLongestGap);
  }
}

void WalkHint::End(size_t steps) {
  if (diverged_) {
    if (steps < next_.size()) next_.resize(steps);
    last_.swap(next_);
    diverged_ = false;
  } else if (steps < last_.size()) {
    last_.resize(steps);
  }
  shift_ = 0;
  failedSearches_ = 0;
  searchGap_ = 0;
  stepsBeforeSearch_ = 0;
}

MemoryOrder& MemoryOrder::For(const RoomInstanceList* list) {
  static std::unordered_map<const RoomInstanceList*, std::unique_ptr<MemoryOrder>> orders;
  std::unique_ptr<MemoryOrder>& order = orders[list];
  if (!order) order = std::make_unique<MemoryOrder>();
  return *order;
}

const std::vector<CInstance*>* MemoryOrder::Members(const RoomInstanceList& list) const {
  if (!known_ || list.change != change_ || list.count != count_ || list.first != first_ ||
      list.last != last_)
    return nullptr;
  return &memoryOrder_;
}

bool MemoryOrder::Begin(const RoomInstanceList& list) {
  sameWalks_ = list.change == walked_ ? sameWalks_ + 1 : 0;
  walked_ = list.change;
  // A walk inside another one of the same list leaves the taking to the outer one.
  if (sameWalks_ < kSettledWalks || taking_ || Members(list)) return false;
  taking_ = true;
  takingFrom_ = list.change;
  known_ = false;
  listOrder_.clear();
  listOrder_.reserve(size_t(std::max(list.count, 0)));
  return true;
}

void MemoryOrder::End(const RoomInstanceList& list, bool taking) {
  if (!taking) return;
  taking_ = false;
  // Instances the walk's own events linked or unlinked drew a new change number.
  if (list.change != takingFrom_ || listOrder_.size() != size_t(list.count)) return;
  memoryOrder_ = listOrder_;
  if (!Instance_OrderByMemory(memoryOrder_.data(), memoryOrder_.size())) return;
  known_ = true;
  listKnown_ = true;
  change_ = list.change;
  count_ = list.count;
  first_ = list.first;
  last_ = list.last;
}

void MemoryOrder::Resorted(const RoomInstanceList& list) {
  if (!known_ || list.count != count_) {
    known_ = false;
    return;
  }
  listKnown_ = false;
  change_ = list.change;
  first_ = list.first;
  last_ = list.last;
}
