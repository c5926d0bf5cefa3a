// The instance's places in its objects' lists live in its loop record, beside the rest
// of what the runner keeps per instance, so that listing and unlisting it find them
// without a search and without a visit to a block of their own. The object model owns
// what the entries hold; the loop record only keeps them and stays while there are any.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/slinked_list.h"

class CInstance;
class CObject;

// An instance is normally listed once; a second copy (an instance added again without
// being removed) is found by a search from the first, the order the lists keep. One
// entry holds an instance's place in both lists of the object, so that adding it to or
// removing it from an object's own and all-instances lists finds it once. The entries
// are kept with the instance, one per object of its chain, so that reaching them costs
// no search by address; the object counts how many it has handed out.
struct ObjectInstanceIndex {
  static constexpr int kOwn = 0, kAll = 1;
  struct Entry {
    SLinkedList<CInstance>::Node* first[2] = {nullptr, nullptr};
    int32_t copies[2] = {0, 0};
  };
  int32_t entries = 0;
};

struct InstanceObjectEntries {
  struct Slot {
    const CObject* object;
    ObjectInstanceIndex::Entry entry;
  };
  // Few, the objects of the instance's chain: the first ones are kept inline, saving
  // the instance's removal a visit to one more block.
  static constexpr uint32_t kInline = 2;
  Slot inlineSlots[kInline];
  uint32_t count = 0;
  // The slots past the inline ones, held apart so that the record stays small.
  std::unique_ptr<std::vector<Slot>> more;

  // The place of the object's slot, or -1.
  int32_t IndexOf(const CObject* object) const {
    for (uint32_t n = 0; n < count; ++n)
      if (At(n).object == object) return int32_t(n);
    return -1;
  }
  Slot& At(uint32_t n) { return n < kInline ? inlineSlots[n] : (*more)[n - kInline]; }
  const Slot& At(uint32_t n) const { return n < kInline ? inlineSlots[n] : (*more)[n - kInline]; }
  Slot& Push(const Slot& slot) {
    if (count < kInline) {
      inlineSlots[count] = slot;
    } else {
      if (!more) more = std::make_unique<std::vector<Slot>>();
      more->push_back(slot);
    }
    return At(count++);
  }
  void PopBack() {
    if (count > kInline) more->pop_back();
    --count;
  }
};

// The instance's entries, making its loop record when it has none.
InstanceObjectEntries* Instance_ObjectEntriesMake(CInstance* instance);
// Its entries, or null.
const InstanceObjectEntries* Instance_ObjectEntries(const CInstance* instance);
InstanceObjectEntries* Instance_ObjectEntries(CInstance* instance);
// Called when its last entry is gone: drops the loop record when it holds nothing more.
void Instance_ObjectEntriesDropped(CInstance* instance);
