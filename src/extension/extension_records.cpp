// The extension records, the EXTN chunk reader and the look-ups by name.
#include "extension/extension_records.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "core/rvalue.h"
#include "vm/function_registry.h"

// Turns the EXTN chunk into a tree of owned records: the table owns packages, packages own files
// and files own functions. Extension_Load drops the old table, then reads each package, which
// reads its files and they their functions, with offsets and counts checked before use. A fault at
// any depth is reported once and passed up as false, and the whole table is emptied. Deleting a
// package frees everything below it, so pointers handed out by the look-ups last only until the
// table is next freed.
std::vector<CExtensionPackage*> Extension_Packages;
bool Extension_ReadThisWalk = false;

namespace {

// Replaces an owned text with a copy of `text` (null for none).
void SetText(char** slot, const char* text) {
  // The old text is freed before the new one is copied, so `text` must not point into the text
  // this slot holds.
  if (*slot) VXFree(*slot);
  *slot = text ? VXStrDup(text) : nullptr;
}

void FreeText(char** slot) {
  if (*slot) VXFree(*slot);
  *slot = nullptr;
}

// The list owns its elements: going from 5 to 3 deletes the last two, and growing appends
// default-built ones, so no entry is null. A negative count acts as 0.
template <typename T>
void Resize(std::vector<T*>& list, int32_t count) {
  const size_t wanted = count > 0 ? size_t(count) : 0;
  while (list.size() > wanted) {
    delete list.back();
    list.pop_back();
  }
  while (list.size() < wanted) list.push_back(new T());
}

template <typename T>
T* At(const std::vector<T*>& list, int32_t position) {
  return position >= 0 && size_t(position) < list.size() ? list[size_t(position)] : nullptr;
}

// ---- the chunk reader's checked reads ------------------------------------------------

// Reads the records of one chunk; the first fault found ends the read.
class ExtnReader {
 public:
  explicit ExtnReader(const GameImage& image) : image_(image) {}

  bool Words(uint32_t offset, uint64_t count, const char* what) {
    // The count is 64-bit so that multiplying by 4 can't wrap, even for the largest positive
    // 32-bit count.
    if (image_.Has(offset, count * 4)) return true;
    GameData_ReportDamage("%s at offset %u runs past the end of the file", what, offset);
    return false;
  }
  uint32_t U32(uint32_t offset) const { return image_.U32(offset); }
  int32_t I32(uint32_t offset) const { return image_.I32(offset); }
  bool Text(uint32_t offset, const char* what, const char** out) {
    if (image_.String(offset, out)) return true;
    GameData_ReportDamage("the %s text at offset %u runs past the end of the file", what, offset);
    return false;
  }

 private:
  const GameImage& image_;
};

constexpr uint32_t kPackageHeader = 16;
// Keeps base plus id within int32_t; a larger id would overflow when turned into a function index.
constexpr int32_t kExtensionMaxId = INT32_MAX - kFunctionIndexExtensionBase;
constexpr uint32_t kFileHeader = 20;
constexpr uint32_t kFunctionHeader = 24;

// Words by byte offset: name at 0, id at 4, kind at 8, return type at 12, external name at 16,
// argument count at 20, then the types from 24. Every check comes before the first setter, so a
// refused record leaves `f` unchanged.
bool ReadFunction(ExtnReader& r, uint32_t at, CExtensionFunction* f) {
  if (!r.Words(at, kFunctionHeader / 4, "an extension function record")) return false;
  const char* name = nullptr;
  const char* external = nullptr;
  if (!r.Text(r.U32(at), "function name", &name)) return false;
  if (!r.Text(r.U32(at + 16), "external name", &external)) return false;
  const int32_t count = r.I32(at + 20);
  if (count > 0 && !r.Words(at + kFunctionHeader, uint64_t(count), "an argument type list"))
    return false;
  // The function's index in the function index space is the base plus its id.
  const int32_t id = r.I32(at + 4);
  // Only the upper end is refused. A negative id is stored, and Extension_Prepare later gives it
  // no slot.
  if (id > kExtensionMaxId) {
    GameData_ReportDamage("the extension function id %d is larger than %d", id, kExtensionMaxId);
    return false;
  }
  f->SetName(name);
  f->SetId(id);
  f->SetKind(int32_t(r.U32(at + 8)));
  f->SetReturnType(int32_t(r.U32(at + 12)));
  f->SetExternalName(external);
  f->SetArgumentCount(count);
  // With 20 arguments, the count stays 20 but only the first 16 types are kept, as SetArgumentType
  // ignores later positions.
  for (int32_t i = 0; i < count; ++i)
    f->SetArgumentType(i, int32_t(r.U32(at + kFunctionHeader + 4 * uint32_t(i))));
  return true;
}

bool ReadFile(ExtnReader& r, uint32_t at, CExtensionFile* file) {
  if (!r.Words(at, kFileHeader / 4, "an extension file record")) return false;
  const char* name = nullptr;
  const char* final = nullptr;
  const char* init = nullptr;
  if (!r.Text(r.U32(at), "file name", &name) ||
      !r.Text(r.U32(at + 4), "finalisation name", &final) ||
      !r.Text(r.U32(at + 8), "initialisation name", &init))
    return false;
  const int32_t count = r.I32(at + 16);
  // Proving that the list lies inside the file also bounds the count before SetFunctionCount
  // allocates that many records.
  if (count > 0 && !r.Words(at + kFileHeader, uint64_t(count), "a function list")) return false;
  file->SetFileName(name);
  file->SetFinalName(final);
  file->SetInitName(init);
  file->SetKind(r.U32(at + 12));
  // Must come before the loop, since GetFunction returns null for positions that don't exist yet.
  file->SetFunctionCount(count);
  for (int32_t j = 0; j < count; ++j) {
    // A function without a record keeps no id, so nothing defines or calls it.
    const uint32_t offset = r.U32(at + kFileHeader + 4 * uint32_t(j));
    if (offset != 0 && !ReadFunction(r, offset, file->GetFunction(j))) return false;
  }
  return true;
}

bool ReadPackage(ExtnReader& r, uint32_t at, CExtensionPackage* package) {
  if (!r.Words(at, kPackageHeader / 4, "an extension package record")) return false;
  const char* name = nullptr;
  const char* text0 = nullptr;
  const char* text1 = nullptr;
  if (!r.Text(r.U32(at), "package name", &name) || !r.Text(r.U32(at + 4), "package", &text0) ||
      !r.Text(r.U32(at + 8), "package", &text1))
    return false;
  const int32_t count = r.I32(at + 12);
  if (count > 0 && !r.Words(at + kPackageHeader, uint64_t(count), "a file list")) return false;
  package->SetName(name);
  package->SetText(0, text0);
  package->SetText(1, text1);
  package->SetFileCount(count);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t offset = r.U32(at + kPackageHeader + 4 * uint32_t(i));
    // A zero offset leaves a default, empty file in its place, so later files keep their
    // positions.
    if (offset != 0 && !ReadFile(r, offset, package->GetFile(i))) return false;
  }
  return true;
}

}  // namespace

// ---- records ------------------------------------------------------------------------

CExtensionFunction::CExtensionFunction() {
  // The type array has no initialiser of its own; without this loop, unread positions would hold
  // indeterminate values.
  for (int32_t& type : m_argumentTypes) type = kExtensionTypeNumber;
}

CExtensionFunction::~CExtensionFunction() {
  FreeText(&m_name);
  FreeText(&m_externalName);
}

int32_t CExtensionFunction::GetArgumentType(int32_t position) const {
  if (position < 0 || position >= kExtensionMaxArgumentTypes) return kExtensionTypeNumber;
  return m_argumentTypes[position];
}

void CExtensionFunction::SetArgumentType(int32_t position, int32_t type) {
  if (position >= 0 && position < kExtensionMaxArgumentTypes) m_argumentTypes[position] = type;
}

void CExtensionFunction::SetName(const char* name) {
  SetText(&m_name, name);
}
void CExtensionFunction::SetExternalName(const char* name) {
  SetText(&m_externalName, name);
}

CExtensionFile::~CExtensionFile() {
  Resize(m_functions, 0);
  FreeText(&m_fileName);
  FreeText(&m_initName);
  FreeText(&m_finalName);
}

CExtensionFunction* CExtensionFile::GetFunction(int32_t position) const {
  return At(m_functions, position);
}
void CExtensionFile::SetFileName(const char* name) {
  SetText(&m_fileName, name);
}
void CExtensionFile::SetInitName(const char* name) {
  SetText(&m_initName, name);
}
void CExtensionFile::SetFinalName(const char* name) {
  SetText(&m_finalName, name);
}
void CExtensionFile::SetFunctionCount(int32_t count) {
  Resize(m_functions, count);
}

CExtensionPackage::CExtensionPackage() {
  char name[16];
  // Gives a placeholder from temp0 to temp998, which fits the buffer. ReadPackage replaces it, and
  // SetName frees it then.
  std::snprintf(name, sizeof(name), "temp%d", std::rand() % 999);
  m_name = VXStrDup(name);
}

CExtensionPackage::~CExtensionPackage() {
  Resize(m_files, 0);
  FreeText(&m_name);
  FreeText(&m_text0);
  FreeText(&m_text1);
}

CExtensionFile* CExtensionPackage::GetFile(int32_t position) const {
  return At(m_files, position);
}
void CExtensionPackage::SetName(const char* name) {
  ::SetText(&m_name, name);
}
void CExtensionPackage::SetText(int32_t which, const char* text) {
  ::SetText(which == 0 ? &m_text0 : &m_text1, text);
}
void CExtensionPackage::SetFileCount(int32_t count) {
  Resize(m_files, count);
}

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
  if (!name) return nullptr;
  for (CExtensionFile* file : m_files)
    for (int32_t j = 0; j < file->GetFunctionCount(); ++j) {
      CExtensionFunction* f = file->GetFunction(j);
      // A function whose record was absent has a null name, which strcmp must not be given.
      if (f->GetName() && std::strcmp(f->GetName(), name) == 0) return f;
    }
  return nullptr;
}

// ---- the table ----------------------------------------------------------------------

void Extension_FreePackages() {
  for (CExtensionPackage* package : Extension_Packages) delete package;
  Extension_Packages.clear();
}

bool Extension_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  Extension_FreePackages();
  // Set before any check, so even a damaged chunk counts as read in this walk.
  Extension_ReadThisWalk = true;
  if (length < 4) {
    GameData_ReportDamage("the extension chunk is %u bytes long, too short for its count", length);
    return false;
  }
  const uint32_t count = LoadU32(data);
  // The product is taken in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits and pass.
  // The subtraction can't go below zero, because shorter chunks were refused above.
  if (uint64_t(count) * 4 > length - 4) {
    GameData_ReportDamage("%u extension packages do not fit the chunk of %u bytes", count, length);
    return false;
  }
  ExtnReader reader(image);
  // Slots start as null, so freeing after a failure partway deletes only the packages already
  // built; deleting null does nothing.
  Extension_Packages.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    // The offset list is in the chunk, but each offset is used against the whole image. For i = 2
    // the entry is at data + 12.
    const uint32_t offset = LoadU32(data + 4 + 4 * i);
    if (offset == 0) continue;
    // Stored in the table before it is read, so the clean-up below also frees a package that fails
    // halfway.
    Extension_Packages[i] = new CExtensionPackage();
    if (!ReadPackage(reader, offset, Extension_Packages[i])) {
      // A damaged chunk leaves nothing half read behind.
      Extension_FreePackages();
      return false;
    }
  }
  return true;
}

int32_t Extension_FindFunctionId(const char* name) {
  int32_t answer = -1;
  for (CExtensionPackage* package : Extension_Packages) {
    if (!package) continue;
    CExtensionFunction* f = package->FindFunction(name);
    if (!f) continue;
    // An id of 0 or more wins at once, while a negative one is only remembered: if the first
    // package gives -5 and the next gives 7, the answer is 7; if no other package has the name, it
    // is -5.
    if (f->GetId() >= 0) return f->GetId();
    if (answer == -1) answer = f->GetId();
  }
  return answer;
}
