/*
 * Appends values to a chunk while the places they refer to may still be unknown. A reference is
 * stored as a zero word plus a fixup naming its label, and Bind records the label's place in the
 * shared FileLayout, before or after the references to it.
 */
#include "gamedata/chunk_buffer.h"

#include <cstring>
#include <stdexcept>

namespace gamedata {

Label FileLayout::NewLabel() {
  places.push_back({});
  return Label(places.size() - 1);
}

uint32_t FileLayout::Intern(std::string_view text) {
  // The candidate index is the current string count, so strings_ and stringLabels_ must grow
  // together, once per new text.
  const auto [at, added] = stringIndex_.try_emplace(std::string(text), uint32_t(strings_.size()));
  if (!added) return at->second;
  strings_.emplace_back(text);
  stringLabels_.push_back(NewLabel());
  return at->second;
}

void ChunkBuffer::Raw(const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}

void ChunkBuffer::Align(uint32_t alignment) {
  if (alignment != 1 && alignment != 2 && alignment != 4)
    throw std::invalid_argument("a chunk aligns to 1, 2 or 4 bytes of the file");
  while (bytes_.size() % alignment) bytes_.push_back(0);
}

void ChunkBuffer::PatchU32(uint32_t at, uint32_t v) {
  if (at + 4 > bytes_.size()) throw std::out_of_range("PatchU32 past the chunk");
  std::memcpy(bytes_.data() + at, &v, 4);
}

uint32_t ChunkBuffer::ReadU32(uint32_t at) const {
  if (at + 4 > bytes_.size()) throw std::out_of_range("ReadU32 past the chunk");
  uint32_t v;
  std::memcpy(&v, bytes_.data() + at, 4);
  return v;
}

void ChunkBuffer::Bind(Label label) {
  // at() throws for a number NewLabel never gave out; binding again replaces the earlier place.
  layout_->places.at(size_t(label)) = {chunk_, Size()};
}

void ChunkBuffer::Ref(Label label, int32_t addend) {
  // Size() is taken before the placeholder is appended, so the fixup points at the placeholder's
  // first byte.
  fixups_.push_back({Size(), label, addend, false});
  U32(0);
}

void ChunkBuffer::RelRef(Label label, int32_t addend) {
  fixups_.push_back({Size(), label, addend, true});
  U32(0);
}

void ChunkBuffer::String(std::string_view text, bool emptyIsNone) {
  if (emptyIsNone && text.empty()) {
    U32(0);
    return;
  }
  Ref(layout_->StringLabel(layout_->Intern(text)));
}

}  // namespace gamedata
