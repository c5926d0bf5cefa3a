// The instance id map.
#include "run/instance_map.h"

#include "assets/object.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "run/instance_lists.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

InstanceIdHash g_InstanceIdMap(512);

namespace {

using Node = InstanceIdHash::Node;
static_assert(sizeof(Node) <= CInstance::kIdNodeBytes && alignof(Node) <= 8,
              "the id map's node fits the room an instance keeps for it");

Node* CarriedNode(CInstance* instance) {
  return reinterpret_cast<Node*>(instance->idNode);
}

bool IsCarried(Node* n) {
  return n->value && n == CarriedNode(n->value);
}

// Gives an unlinked node back to whoever holds its memory.
void GiveBack(Node* n) {
  if (IsCarried(n)) {
    n->value->idNodeLinked = false;
  } else {
    MemoryManager_Free(n);
  }
}

}  // namespace

InstanceIdHash::InstanceIdHash(int32_t bucketCount) : Hash<CInstance>(bucketCount) {}

InstanceIdHash::~InstanceIdHash() {
  Clear(kKeepValues);
}

void InstanceIdHash::Insert(int32_t key, CInstance* value) {
  if (value && !value->idNodeLinked) {
    value->idNodeLinked = true;
    Fill(Instance_Hooks.idMapForget, [](CInstance* i) { g_InstanceIdMap.ForgetCarried(i); });
    LinkNode(CarriedNode(value), key, value);
  } else {
    Hash<CInstance>::Insert(key, value);
  }
  if (!firstNode_.entries) firstNode_.Init(1024);
  if (Entry* entry = firstNode_.Find(key)) {
    ++entry->copies;
  } else {
    firstNode_.Insert(key, Entry{BucketOf(key).last, 1});
  }
}

InstanceIdHash::Node* InstanceIdHash::FindNode(int32_t key) const {
  const int32_t slot = firstNode_.FindSlot(key);
  return slot < 0 ? nullptr : firstNode_.entries[slot].value.first;
}

bool InstanceIdHash::Delete(int32_t key, bool deleteValue) {
  const int32_t slot = firstNode_.FindSlot(key);
  if (slot < 0) return false;
  Node* n = firstNode_.entries[slot].value.first;
  // The map is whole before the value goes, whose destruction may remove other ids.
  CInstance* value = n->value;
  Unlink(slot, n);
  if (deleteValue) delete value;
  return true;
}

bool InstanceIdHash::DeleteValue(int32_t key, const CInstance* value) {
  const int32_t slot = firstNode_.FindSlot(key);
  if (slot < 0) return false;
  // The id's other nodes follow its first one along the bucket.
  Node* n = firstNode_.entries[slot].value.first;
  while (n && (n->key != key || n->value != value)) n = n->next;
  if (!n) return false;
  Unlink(slot, n);
  return true;
}

void InstanceIdHash::Unlink(int32_t slot, Node* n) {
  Entry& entry = firstNode_.entries[slot].value;
  Bucket& b = BucketOf(n->key);
  (n->previous ? n->previous->next : b.first) = n->next;
  (n->next ? n->next->previous : b.last) = n->previous;
  --count;
  if (--entry.copies == 0) {
    firstNode_.DeleteSlot(slot);
  } else if (entry.first == n) {
    // Another node of the id: the next one along the bucket becomes the first.
    Node* next = n->next;
    while (next && next->key != n->key) next = next->next;
    entry.first = next;
  }
  GiveBack(n);
}

void InstanceIdHash::ForgetCarried(CInstance* instance) {
  Node* n = CarriedNode(instance);
  const int32_t slot = firstNode_.FindSlot(n->key);
  if (slot < 0) {
    instance->idNodeLinked = false;
    return;
  }
  Unlink(slot, n);
}

void InstanceIdHash::Prefetch(const CInstance* instance, int stage) const {
  const int32_t key = instance->id;
  if (stage == 0) {
    firstNode_.PrefetchHome(key);
    return;
  }
  // The node the instance carries is the one its removal unlinks unless it entered the
  // map again under its id; any other node is found as the removal finds it.
  // The node's neighbours lie in other instances all over memory: for a node the
  // instance carries they are asked for a stage early, when the node is at hand.
  const Node* carried = reinterpret_cast<const Node*>(instance->idNode);
  const bool own = instance->idNodeLinked && carried->key == key;
  if (stage == 1 && !own) {
    if (const Node* n = FindNode(key)) __builtin_prefetch(n);
    return;
  }
  if (stage == 2 && own) return;
  const Node* n = own ? carried : FindNode(key);
  if (!n) return;
  if (n->previous) __builtin_prefetch(n->previous);
  if (n->next) __builtin_prefetch(n->next);
}

void InstanceIdHash::Clear(int mode) {
  ClearNodes(mode, GiveBack);
  firstNode_.Reset();
}

CInstance* InstanceIdMap_Find(int32_t id) {
  if (id < 0) return nullptr;
  return g_InstanceIdMap.Find(id);
}

void InstanceIdMap_Insert(int32_t id, CInstance* instance) {
  g_InstanceIdMap.Insert(id, instance);
}

bool InstanceIdMap_Remove(int32_t id) {
  return g_InstanceIdMap.Delete(id);
}

bool InstanceIdMap_Remove(int32_t id, const CInstance* instance) {
  return g_InstanceIdMap.DeleteValue(id, instance);
}

namespace {

bool Live(const CInstance* i) {
  return (i->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)) == 0;
}

bool IsOrDescendsFrom(const CInstance* i, int32_t objectIndex) {
  if (i->object_index == objectIndex) return true;
  return i->object && i->object->HasAncestor(objectIndex);
}

// The first live instance of the pending list that is the object or descends from it.
CInstance* FirstPendingMatch(InstancePendingList list, int32_t objectIndex) {
  const InstancePointerList& pending = Instance_PendingList(list);
  for (int32_t n = 0; n < pending.count; ++n) {
    CInstance* i = pending.items[n];
    if (IsOrDescendsFrom(i, objectIndex) && Live(i)) return i;
  }
  return nullptr;
}

}  // namespace

CInstance* Instance_FindForId(int32_t value) {
  CObject* object = nullptr;
  if (value < 100000) {
    object = Object_FindByIndex(value);
    if (object) {
      CInstance* candidate = nullptr;
      for (auto* n = object->allInstances.first; n; n = n->next) {
        if (n->item && Live(n->item)) {
          candidate = n->item;
          break;
        }
      }
      if (candidate) {
        if (CInstance* changed = FirstPendingMatch(kPendingObjectChanged, value))
          candidate = changed;
        if (CInstance* activated = FirstPendingMatch(kPendingActivationChanged, value))
          candidate = activated;
        return candidate;
      }
    }
  }
  if (value >= 0) {
    if (CInstance* found = InstanceIdMap_Find(value)) return found;
  }
  VM_ThrowError("Unable to find any instance for object index '%d' name '%s'", value,
                object ? object->name.c_str() : "(null)");
}
