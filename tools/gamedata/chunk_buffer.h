// The bytes of one chunk being written, with references to places in the file that are
// resolved once every chunk has its position: labels (any byte of any chunk) and the
// interned strings of the string list.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gamedata {

using Label = int;

// The places labels name, and the interned strings (each string is a label on its
// characters inside the string list).
class FileLayout {
 public:
  Label NewLabel();
  // The string's index in the string list; the same text is stored once.
  uint32_t Intern(std::string_view text);
  Label StringLabel(uint32_t index) const { return stringLabels_[index]; }
  const std::vector<std::string>& strings() const { return strings_; }

  struct Place {
    int chunk = -1;
    uint32_t position = 0;
  };
  std::vector<Place> places;

 private:
  std::vector<std::string> strings_;
  std::vector<Label> stringLabels_;
  // Text to index, so that interning many names stays linear.
  std::unordered_map<std::string, uint32_t> stringIndex_;
};

class ChunkBuffer {
 public:
  ChunkBuffer(uint32_t tag, int chunkIndex, FileLayout* layout)
      : tag_(tag), chunk_(chunkIndex), layout_(layout) {}

  uint32_t tag() const { return tag_; }
  uint32_t Size() const { return uint32_t(bytes_.size()); }
  std::vector<uint8_t>& bytes() { return bytes_; }

  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void I16(int16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I32(int32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F32(float v) { Raw(&v, 4); }
  void Raw(const void* data, size_t size);
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Zeros up to a multiple of `alignment` (1, 2 or 4), counted from the start of the file:
  // the writer pads every chunk to whole words, so each chunk's data starts on a 4-byte
  // boundary of the file. Throws std::invalid_argument for any other alignment.
  void Align(uint32_t alignment);
  void PatchU32(uint32_t at, uint32_t v);
  uint32_t ReadU32(uint32_t at) const;

  Label NewLabel() { return layout_->NewLabel(); }
  // Binds the label to the current end of the chunk.
  void Bind(Label label);
  Label Here() {
    Label l = NewLabel();
    Bind(l);
    return l;
  }
  // u32: the file offset of label + addend.
  void Ref(Label label, int32_t addend = 0);
  // i32: the distance from this field to label + addend.
  void RelRef(Label label, int32_t addend = 0);
  // u32: the file offset of the interned text's characters (0 for an empty view when
  // `emptyIsNone`).
  void String(std::string_view text, bool emptyIsNone = false);

  struct Fixup {
    uint32_t at;
    Label label;
    int32_t addend;
    bool relative;
  };
  const std::vector<Fixup>& fixups() const { return fixups_; }

 private:
  uint32_t tag_;
  int chunk_;
  FileLayout* layout_;
  std::vector<uint8_t> bytes_;
  std::vector<Fixup> fixups_;
};

}  // namespace gamedata
