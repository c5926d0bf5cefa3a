// Telling texture-page entries and texture ids apart.
#include "gfx/texture_handles.h"

#include <unordered_set>

#include "core/rvalue.h"
#include "core/value_convert.h"
#include "gfx/texture_records.h"

// Keeps the set of live texture-page entries and turns a script value into a texture id.
// TextureHandle_Resolve follows a pointer only if the set holds it, so an entry must be registered
// to be recognised and unregistered before its memory goes.
int32_t (*g_TexturePageEntryTexture)(const void*) = nullptr;

namespace {

std::unordered_set<const void*>& Entries() {
  static std::unordered_set<const void*> entries;
  return entries;
}

}  // namespace

void TextureHandles_RegisterEntry(const void* entry) {
  if (entry) Entries().insert(entry);
}

void TextureHandles_UnregisterEntry(const void* entry) {
  Entries().erase(entry);
}

void TextureHandles_Clear() {
  Entries().clear();
}

bool TextureHandles_IsEntry(const void* entry) {
  return entry && Entries().count(entry) != 0;
}

TextureHandleKind TextureHandle_Resolve(const RValue* v, int32_t* id) {
  *id = -1;
  if (!v) return TextureHandleKind::kNone;
  int64_t number;
  if ((v->kind & KIND_MASK) == KIND_PTR) {
    if (TextureHandles_IsEntry(v->ptr)) {
      int32_t page = g_TexturePageEntryTexture ? g_TexturePageEntryTexture(v->ptr) : -1;
      if (!GR_Texture_Exists(page)) return TextureHandleKind::kPageWithoutTexture;
      *id = page;
      return TextureHandleKind::kTexture;
    }
    // A pointer outside the registry is not followed; its bits are taken as a number, so one
    // holding 7 means texture id 7 if that exists.
    number = int64_t(reinterpret_cast<intptr_t>(v->ptr));
  } else {
    number = RValue_ToInt64(v);
  }
  // The range test comes before the narrowing, since 4294967297 would otherwise become id 1.
  if (number >= 0 && number <= INT32_MAX && GR_Texture_Exists(int32_t(number))) {
    *id = int32_t(number);
    return TextureHandleKind::kTexture;
  }
  return TextureHandleKind::kNone;
}
