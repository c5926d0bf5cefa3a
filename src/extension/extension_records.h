// The extension packages of the game data file (the EXTN chunk), their files and
// functions, the process-wide table of packages, and the look-ups by name.
#pragma once
#include <cstdint>
#include <vector>

struct GameImage;

// Argument and return types of an extension function: 1 is text, anything else a number.
constexpr int32_t kExtensionTypeText = 1;
constexpr int32_t kExtensionTypeNumber = 2;
constexpr int32_t kExtensionMaxArgumentTypes = 16;

class CExtensionFunction {
 public:
  CExtensionFunction();
  virtual ~CExtensionFunction();
  CExtensionFunction(const CExtensionFunction&) = delete;
  CExtensionFunction& operator=(const CExtensionFunction&) = delete;

  const char* GetName() const { return m_name; }
  const char* GetExternalName() const { return m_externalName; }
  int32_t GetKind() const { return m_kind; }
  int32_t GetId() const { return m_id; }
  int32_t GetReturnType() const { return m_returnType; }
  int32_t GetArgumentCount() const { return m_argumentCount; }
  // Positions outside 0 to 15 read as a number.
  int32_t GetArgumentType(int32_t position) const;

  void SetName(const char* name);
  void SetExternalName(const char* name);
  void SetKind(int32_t kind) { m_kind = kind; }
  void SetId(int32_t id) { m_id = id; }
  void SetReturnType(int32_t type) { m_returnType = type; }
  void SetArgumentCount(int32_t count) { m_argumentCount = count; }
  // Positions outside 0 to 15 are not kept.
  void SetArgumentType(int32_t position, int32_t type);

 private:
  char* m_name = nullptr;
  char* m_externalName = nullptr;
  int32_t m_kind = 0;
  // Only the chunk gives an id; until then the function is not one the runtime can call.
  int32_t m_id = -1;
  int32_t m_argumentCount = -1;
  int32_t m_argumentTypes[kExtensionMaxArgumentTypes];
  int32_t m_returnType = kExtensionTypeNumber;
};

class CExtensionFile {
 public:
  CExtensionFile() = default;
  virtual ~CExtensionFile();
  CExtensionFile(const CExtensionFile&) = delete;
  CExtensionFile& operator=(const CExtensionFile&) = delete;

  const char* GetFileName() const { return m_fileName; }
  uint32_t GetKind() const { return m_kind; }
  const char* GetInitName() const { return m_initName; }
  const char* GetFinalName() const { return m_finalName; }
  int32_t GetFunctionCount() const { return int32_t(m_functions.size()); }
  CExtensionFunction* GetFunction(int32_t position) const;

  void SetFileName(const char* name);
  void SetKind(uint32_t kind) { m_kind = kind; }
  void SetInitName(const char* name);
  void SetFinalName(const char* name);
  // Destroys the functions past the count and appends new ones up to it.
  void SetFunctionCount(int32_t count);

 private:
  char* m_fileName = nullptr;
  uint32_t m_kind = 0;
  char* m_initName = nullptr;
  char* m_finalName = nullptr;
  std::vector<CExtensionFunction*> m_functions;
};

class CExtensionPackage {
 public:
  CExtensionPackage();
  virtual ~CExtensionPackage();
  CExtensionPackage(const CExtensionPackage&) = delete;
  CExtensionPackage& operator=(const CExtensionPackage&) = delete;

  const char* GetName() const { return m_name; }
  const char* GetText(int32_t which) const { return which == 0 ? m_text0 : m_text1; }
  int32_t GetFileCount() const { return int32_t(m_files.size()); }
  CExtensionFile* GetFile(int32_t position) const;

  void SetName(const char* name);
  void SetText(int32_t which, const char* text);
  // Destroys the files past the count and appends empty ones up to it.
  void SetFileCount(int32_t count);

  // The first function with exactly this name, files and functions in order; or null.
  CExtensionFunction* FindFunction(const char* name) const;

 private:
  char* m_name = nullptr;
  char* m_text0 = nullptr;
  char* m_text1 = nullptr;
  std::vector<CExtensionFile*> m_files;
};

// One slot per package offset of the chunk, in chunk order; null for an empty slot.
extern std::vector<CExtensionPackage*> Extension_Packages;
// Set by the chunk reader; preparation clears it. A walk of a game file without the chunk
// leaves it clear, and the packages of an earlier game file are then dropped.
extern bool Extension_ReadThisWalk;

// The EXTN chunk reader: builds Extension_Packages anew. Every offset and count is
// checked against the image; damage empties the table and fails the load.
bool Extension_Load(uint8_t* data, uint32_t length, const GameImage& image);
// Destroys every package and empties the table.
void Extension_FreePackages();
// The id of the first function of that name with an id of 0 or more, over the packages in
// table order; else -1, or the negative id of a function found with one.
int32_t Extension_FindFunctionId(const char* name);
