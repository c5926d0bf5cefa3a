// An event handler: the code object to run and the index of the object (or timeline)
// that owns it. Objects keep their own handlers and those inherited from ancestors
// under the same record, so a handler is an object's own when its owner is that object.
#pragma once
#include <cstddef>
#include <cstdint>

#include "assets/asset_reader.h"
#include "core/bulk_blocks.h"

class CCode;
class EventArena;

class CEvent {
 public:
  CEvent(CCode* code, int32_t owner) : code(code), owner(owner) {}
  ~CEvent();
  // Frees a handler made by either LoadFromChunk.
  static void Delete(CEvent* event);
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // From an action list of the game data (u32 action count, then u32 offsets of action
  // records): the first action's code index at record offset 32 gives the code object.
  // Null (with the damage reported) when the list runs past the image.
  static CEvent* LoadFromChunk(const GameImage& image, uint32_t actionList, int32_t owner);
  // The same, with the handler and its code object made in the arena.
  static CEvent* LoadFromChunk(const GameImage& image, uint32_t actionList, int32_t owner,
                               EventArena* arena);

  // The code index of an action list's first action (-1 for none); false (with the damage
  // reported) when the list runs past the image.
  static bool ReadCode(const GameImage& image, uint32_t actionList, int32_t* codeIndex) {
    *codeIndex = -1;
    if (!AssetRecord_Check(image, actionList, 4, "action list")) return false;
    if (image.U32(actionList) == 0) return true;
    if (!AssetRecord_Check(image, actionList + 4, 4, "action list")) return false;
    const uint32_t action = image.U32(actionList + 4);
    if (!AssetRecord_Check(image, action, 36, "action")) return false;
    *codeIndex = image.I32(action + 32);
    return true;
  }
  // The arena bytes a handler of that code index takes with its code object.
  static size_t ArenaBytes(int32_t codeIndex);
  // A handler of that code index made at `at` (ArenaBytes of room, aligned to 16, in an
  // arena), its code object beside it.
  static CEvent* MakeAt(void* at, int32_t codeIndex, int32_t owner);

  // Drops the handler's code; the handler stays in place and runs nothing.
  void Clear();

  CCode* code;
  int32_t owner;
  // Made in an arena with its code: destroyed in place, the arena keeps the memory.
  bool inArena = false;
};

// Memory for the handlers of one load, taken in blocks and given back all at once when
// the handlers made in it are gone.
class EventArena {
 public:
  EventArena() = default;
  ~EventArena() { Release(); }
  EventArena(const EventArena&) = delete;
  EventArena& operator=(const EventArena&) = delete;

  // Room for `size` bytes aligned to 16.
  void* Allocate(size_t size);
  void Release();

 private:
  BulkBlockList blocks_;
  uint8_t* next_ = nullptr;
  size_t left_ = 0;
};
