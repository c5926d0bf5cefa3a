// The tables that give sequences, sequence instances and animation curves their ids (each
// held object a collector root), the track-id map, and the module's shutdown.
#pragma once
#include <cstdint>

#include "core/hash_map.h"

class CAnimCurve;
class CRoom;
class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class VXObjectBase;
struct GameImage;

// Slot i holds the object with id i, or null. A new object takes the lowest free slot;
// a full table doubles (0 becomes 1).
template <typename T>
struct SequenceSlotTable {
  T** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  // Files the object, sets its id and roots it; false (nothing changed) when no slot is free.
  bool Add(T* object);
  T* Get(int32_t id) const { return id >= 0 && id < capacity ? items[id] : nullptr; }
  // Empties the object's slot and drops its root; an object not in the table is left alone.
  void Remove(T* object);
  bool Contains(const VXObjectBase* object) const;
  // Drops every root and frees the table.
  void Clear();
};

using TrackIdMapType = CHashMap<int32_t, CSequenceBaseTrack*>;

class CSequenceManager {
 public:
  CSequence* NewSequence();
  CSequence* GetSequence(int32_t id) const { return sequences.Get(id); }
  // The first sequence in slot order whose name equals the text byte for byte.
  CSequence* FindSequenceByName(const char* name) const;
  // The asset look-ups: a live id; the id of FindSequenceByName (-1 for none); the name
  // of a live id (null otherwise).
  bool Exists(int32_t id) const { return sequences.Get(id) != nullptr; }
  int32_t FindIndexByName(const char* name) const;
  const char* GetName(int32_t id) const;
  void FreeSequence(CSequence* sequence);
  bool ContainsSequence(const VXObjectBase* object) const { return sequences.Contains(object); }

  CSequenceInstance* NewInstance();
  CSequenceInstance* GetInstance(int32_t id) const { return instances.Get(id); }
  // Releases the instance's game instances and sounds, then takes it out of its table.
  void FreeInstance(CSequenceInstance* instance);

  // The object indices the sequence's instance tracks would create, each once, in the
  // order first met, walking nested sequences (each once), clip masks and sub-tracks.
  // *objects is a new memory-manager array of *count entries (null when none).
  void GetObjects(CSequence* sequence, int32_t** objects, int32_t* count) const;

  // Frees (or lets go of) the game instances the instance's tracks made.
  static void ReleaseInstanceObjects(CSequenceInstance* instance);
  // Stops the sounds the instance's audio tracks started.
  static void StopInstanceSounds(CSequenceInstance* instance);

  // Empties both tables (sequences, then instances); the track-id map is kept.
  void Clear();

  // A room record's sequence list (a count, then that many sequence ids) as a layer
  // "Sequence" at depth 0 holding one sequence element per id that names a sequence.
  void AddRoomSequenceLayer(CRoom* room, const int32_t* list);

  // The track-id map, made (capacity 128) on first use.
  TrackIdMapType& Tracks();
  void FreeTrackIdMap();

  SequenceSlotTable<CSequence> sequences;
  SequenceSlotTable<CSequenceInstance> instances;
  TrackIdMapType* TrackIdMap = nullptr;
};

class CAnimCurveManager {
 public:
  CAnimCurve* NewCurve();
  CAnimCurve* GetCurve(int32_t id) const { return curves.Get(id); }
  CAnimCurve* FindCurveByName(const char* name) const;
  bool Exists(int32_t id) const { return curves.Get(id) != nullptr; }
  int32_t FindIndexByName(const char* name) const;
  const char* GetName(int32_t id) const;
  void FreeCurve(CAnimCurve* curve);
  bool ContainsCurve(const VXObjectBase* object) const { return curves.Contains(object); }
  void Clear();

  SequenceSlotTable<CAnimCurve> curves;
};

extern CSequenceManager g_SequenceManager;
extern CAnimCurveManager g_AnimCurveManager;

// The runner's shutdown: both managers cleared.
void SequenceManagers_FreeAll();
// Process exit: the managers cleared again, the track-id map, the evaluation stack, the
// pending lists and the curve scratch freed.
void Sequences_FreeAtExit();

// The room reader's hook: the list at `list` (inside the image) checked against the
// image, then made into the room's sequence layer. A list running past the image is
// reported as damage naming the room.
void Sequence_BuildRoomSequences(CRoom* room, const uint8_t* list, const GameImage& image);
