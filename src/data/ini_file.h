// IniFile: the reader and writer of INI text. Sections and keys are kept newest first;
// lookups take the first match, so a later occurrence in a file wins. The text written
// back lists them in file order (oldest first), so it reads back to the same values. Text is read
// from the save area when the file exists there, else from the bundle, and written into the save
// area.
#pragma once
#include <cstdint>

#include "core/support.h"

struct IniKey {
  IniKey* next;
  char* key;
  char* value;
};

struct IniSection {
  IniSection* next;
  IniKey* keys;
  char* name;
};

class IniFile : public OptionsReader {
 public:
  // Copies the name and, with preload, reads and parses the file.
  IniFile(const char* name, bool preload);
  IniFile();
  ~IniFile() override;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  void LoadFromString(const char* text);
  // Reads the file when no text is held; false when there is none. Frees the text.
  bool Parse();

  IniSection* FindSection(const char* section) const;
  IniKey* FindKey(const char* section, const char* key) const;
  const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
  int ReadInt(const char* section, const char* key, int defaultValue) override;
  double ReadReal(const char* section, const char* key, double defaultValue) const;
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  // The text of the object (a new memory-manager block the caller frees); when dirty
  // and named, also writes it into the save area.
  char* Flush();

  char* fileName = nullptr;
  int32_t textLength = 0;
  IniSection* sections = nullptr;
  int32_t cursor = 0;
  char* text = nullptr;
  int32_t lineCount = 0;
  bool dirty = false;

 private:
  void ParseText();
  bool AtEnd() const { return cursor >= textLength; }
  // Skips blanks and comments; true when a line end or a comment was passed.
  bool SkipBlanks();
  bool ReadSectionHeader();
  bool ReadKey(IniSection* section);
};

// The options file read at start-up: the parsed file, or null when it cannot be read;
// Close deletes it.
OptionsReader* IniFile_OpenOptions(const char* path);
void IniFile_CloseOptions(OptionsReader* ini);

// The hook the game-file loader calls with the options INI after reading its settings.
void Platform_ReadIniOptions(IniFile* ini);
