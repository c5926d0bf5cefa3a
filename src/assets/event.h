// An event handler: the code object to run and the index of the object (or timeline)
// that owns it. Objects keep their own handlers and those inherited from ancestors
// under the same record, so a handler is an object's own when its owner is that object.
#pragma once
#include <cstdint>

class CCode;
struct GameImage;

class CEvent {
 public:
  CEvent(CCode* code, int32_t owner) : code(code), owner(owner) {}
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // From an action list of the game data (u32 action count, then u32 offsets of action
  // records): the first action's code index at record offset 32 gives the code object.
  // Null (with the damage reported) when the list runs past the image.
  static CEvent* LoadFromChunk(const GameImage& image, uint32_t actionList, int32_t owner);

  // Drops the handler's code; the handler stays in place and runs nothing.
  void Clear();

  CCode* code;
  int32_t owner;
};
