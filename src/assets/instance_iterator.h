// One cursor over the instances a target value names: self, other, all, the global
// instance, an object index (its instances and its descendants') or an instance id.
#pragma once
#include <cstdint>

#include "core/slinked_list.h"

class CInstance;
class CObject;

class CInstanceIterator {
 public:
  void Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
  CInstance* Current();
  void Advance();

  SLinkedList<CInstance>::Node* node = nullptr;
  CInstance* activeCursor = nullptr;
  CInstance* deactivatedCursor = nullptr;
  CObject* object = nullptr;
  CInstance* single = nullptr;
  int32_t target = 0;
  int32_t stage = -1;  // -2 active list, -1 one instance, 0 object list, 1, 2 pending, 3
  int32_t position = 0;
  bool includeDeactivated = false;
};
