// The walk hints of the frame's lists, one per list address.
#include "run/walk_hint.h"

#include <memory>
#include <unordered_map>

WalkHint& WalkHint::For(const void* list) {
  // A hint may be in use by a walk that an event inside it has started another walk
  // beside, so hints are never dropped: the lists walked are the objects' and the
  // rooms', few and long-lived.
  static std::unordered_map<const void*, std::unique_ptr<WalkHint>> hints;
  std::unique_ptr<WalkHint>& hint = hints[list];
  if (!hint) hint = std::make_unique<WalkHint>();
  return *hint;
}
