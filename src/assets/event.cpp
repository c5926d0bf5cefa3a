// Event handlers: the code object an event runs and its owner.
#include "assets/event.h"

#include "assets/asset_reader.h"
#include "assets/game_image.h"
#include "vm/code_object.h"

CEvent::~CEvent() {
  delete code;
}

void CEvent::Clear() {
  delete code;
  code = nullptr;
}

CEvent* CEvent::LoadFromChunk(const GameImage& image, uint32_t actionList, int32_t owner) {
  if (!AssetRecord_Check(image, actionList, 4, "action list")) return nullptr;
  const uint32_t count = image.U32(actionList);
  if (count == 0) return new CEvent(nullptr, owner);
  if (!AssetRecord_Check(image, actionList + 4, 4, "action list")) return nullptr;
  const uint32_t action = image.U32(actionList + 4);
  if (!AssetRecord_Check(image, action, 36, "action")) return nullptr;
  const int32_t codeIndex = image.I32(action + 32);
  return new CEvent(codeIndex == -1 ? nullptr : new CCode(codeIndex, 0), owner);
}
