// The instance id map (one chained hash of 512 buckets keyed by id, never resized) and
// the resolution of a number that names either an object or an instance.
#pragma once
#include <cstdint>

#include "core/hash.h"
#include "core/hash_map.h"

class CInstance;

// The chained map keeps its buckets and their order (what iteration and the bucket
// rule show); beside them an index of each id's first node, so that finding and removing
// an id do not walk a bucket that holds hundreds of ids in a large room. An instance's
// first entry uses the node the instance carries.
class InstanceIdHash : public Hash<CInstance> {
 public:
  explicit InstanceIdHash(int32_t bucketCount);
  ~InstanceIdHash();

  void Insert(int32_t key, CInstance* value);
  Node* FindNode(int32_t key) const;
  CInstance* Find(int32_t key) const {
    Node* n = FindNode(key);
    return n ? n->value : nullptr;
  }
  bool Delete(int32_t key, bool deleteValue = false);
  // Unlinks the node of the id that holds `value` (the first one when several do); false
  // when none does. An instance leaving the map takes its own node with it even when
  // another instance holds the same id, so the map never keeps a freed instance.
  bool DeleteValue(int32_t key, const CInstance* value);
  void Clear(int mode);
  // Unlinks the node the instance carries (CInstance::idNode), which is in the map.
  void ForgetCarried(CInstance* instance);
  // Asks for what removing the instance under its id reads, in three stages a step of
  // a long removal apart: 0 the id's entry of the index, 1 the id's first node, 2 the
  // node's neighbours in the bucket (which the removal relinks). When the node is the
  // one the instance carries, which comes with the instance, stage 1 asks for its
  // neighbours instead and stage 2 for nothing. Each stage reads what the one before
  // asked for.
  void Prefetch(const CInstance* instance, int stage) const;

 private:
  struct Entry {
    Node* first;
    int32_t copies;  // nodes of the id (an id may be inserted twice)
  };
  // Ids are handed out in sequence. The hash only reorders ids within aligned runs of
  // 1,024 (and runs within runs), so a room's instances, made and destroyed in order,
  // fill and walk neighbouring entries instead of jumping about, while ids that differ
  // only in high bits (a pattern of a game's own) reach different homes.
  struct IdKey {
    static uint32_t Hash(int32_t id) {
      const uint32_t u = uint32_t(id);
      return u ^ (u >> 10) ^ (u >> 20);
    }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
  };
  // Unlinks n, a node of the id whose index entry sits at `slot`, and gives it back:
  // to the memory manager, or to the instance that carries it.
  void Unlink(int32_t slot, Node* n);
  // Open addressing: finding an id costs no division and no visit to a node of its own.
  CHashMap<int32_t, Entry, IdKey> firstNode_;
};

extern InstanceIdHash g_InstanceIdMap;

// Null for a negative id or an id not in the map; the first node of the id wins.
CInstance* InstanceIdMap_Find(int32_t id);
// Appends at the tail of the id's bucket; no duplicate check.
void InstanceIdMap_Insert(int32_t id, CInstance* instance);
// Unlinks the first node of the id; false when absent.
bool InstanceIdMap_Remove(int32_t id);
// Unlinks the instance's own node of the id (another instance may hold the id too);
// false when the instance is not in the map under it.
bool InstanceIdMap_Remove(int32_t id, const CInstance* instance);

// An object index (below 100000) gives the first live instance of the object or of a
// descendant, preferring instances changed or (de)activated this step; anything else is
// looked up as an id. Raises "Unable to find any instance ..." when nothing is found.
CInstance* Instance_FindForId(int32_t value);
