// Event handlers: the code object an event runs and its owner.
#include "assets/event.h"

#include "assets/asset_reader.h"
#include "assets/game_image.h"
#include "vm/code_object.h"

#include <new>

namespace {

void DropCode(CCode* code, bool inArena) {
  if (inArena) {
    if (code) code->~CCode();
  } else {
    delete code;
  }
}

// A handler and its code object sit side by side in the arena, the code here.
constexpr size_t kArenaCodeOffset =
    (sizeof(CEvent) + alignof(CCode) - 1) / alignof(CCode) * alignof(CCode);
static_assert(alignof(CCode) <= 16 && alignof(CEvent) <= 16, "the arena aligns to 16");

}  // namespace

CEvent::~CEvent() {
  DropCode(code, inArena);
}

void CEvent::Clear() {
  DropCode(code, inArena);
  code = nullptr;
}

void CEvent::Delete(CEvent* event) {
  if (!event) return;
  if (event->inArena) {
    event->~CEvent();
  } else {
    delete event;
  }
}

void* EventArena::Allocate(size_t size) {
  size = (size + 15) & ~size_t(15);
  if (size > left_) {
    // A large load's handlers lie on huge pages.
    next_ = static_cast<uint8_t*>(blocks_.Add(size, &left_));
  }
  void* p = next_;
  next_ += size;
  left_ -= size;
  return p;
}

void EventArena::Release() {
  blocks_.Release();
  next_ = nullptr;
  left_ = 0;
}

size_t CEvent::ArenaBytes(int32_t codeIndex) {
  // Only a handler with code takes room for it.
  return codeIndex == -1 ? sizeof(CEvent) : kArenaCodeOffset + sizeof(CCode);
}

CEvent* CEvent::MakeAt(void* at, int32_t codeIndex, int32_t owner) {
  CCode* code = codeIndex == -1 ? nullptr
                                : new (static_cast<unsigned char*>(at) + kArenaCodeOffset)
                                      CCode(codeIndex, 0);
  auto* event = new (at) CEvent(code, owner);
  event->inArena = true;
  return event;
}

CEvent* CEvent::LoadFromChunk(const GameImage& image, uint32_t actionList, int32_t owner) {
  int32_t codeIndex;
  if (!ReadCode(image, actionList, &codeIndex)) return nullptr;
  return new CEvent(codeIndex == -1 ? nullptr : new CCode(codeIndex, 0), owner);
}

CEvent* CEvent::LoadFromChunk(const GameImage& image, uint32_t actionList, int32_t owner,
                              EventArena* arena) {
  int32_t codeIndex;
  if (!ReadCode(image, actionList, &codeIndex)) return nullptr;
  return MakeAt(arena->Allocate(ArenaBytes(codeIndex)), codeIndex, owner);
}
