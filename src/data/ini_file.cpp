// The reader and writer of INI text.
#include "data/ini_file.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/save_area.h"

namespace {

// Parses INI text into linked lists of sections and keys, answers lookups from them, and turns
// them back into text. Parse obtains the text, ParseText walks it with the shared cursor, and
// ReadSectionHeader and ReadKey add nodes at the front of the lists. Every name and value is a
// block of its own, so the source text can go once parsing ends. Edits set dirty, and Flush writes
// the file only when that flag is set and the object has a name.
char* IniCopy(const char* s, size_t n) {
  char* c = static_cast<char*>(KV_ALLOC(n + 1));
  memcpy(c, s, n);
  c[n] = '\0';
  return c;
}
char* IniCopy(const char* s) {
  return IniCopy(s ? s : "", strlen(s ? s : ""));
}

// Comment marks count as blanks so that SkipBlanks enters its loop for them. ReadKey also trims
// them from the end of a key name.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == ';';
}

// Frees the whole chain from k onwards; to free one key, cut its next link first.
void FreeKeys(IniKey* k) {
  while (k != nullptr) {
    IniKey* next = k->next;
    KV_FREE(k->key);
    KV_FREE(k->value);
    KV_FREE(k);
    k = next;
  }
}

void AppendQuoted(std::string& out, const char* value) {
  // A value is normally written between double quotes. One that holds a double quote
  // is put between single quotes instead, and one that holds both kinds is written
  // bare when it reads back the same way, so that a written value reads back intact.
  bool dq = strchr(value, '"') != nullptr;
  bool sq = strchr(value, '\'') != nullptr;
  char quote = '"';
  if (dq && !sq) {
    quote = '\'';
  } else if (dq && sq) {
    size_t n = strlen(value);
    // Each test matches something ReadKey would change in a bare value: a leading quote opens a
    // quoted value, outer spaces and tabs are trimmed, and a comment mark or line end stops the
    // reading.
    bool bare = n > 0 && value[0] != '"' && value[0] != '\'' && value[0] != ' ' &&
                value[0] != '\t' && value[n - 1] != ' ' && value[n - 1] != '\t' &&
                strpbrk(value, "#;\r\n") == nullptr;
    if (bare) {
      out += value;
      return;
    }
  }
  out += quote;
  out += value;
  out += quote;
}

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* name, bool preload) {
  fileName = IniCopy(name);
  // The result is ignored on purpose of use: a file that does not exist leaves an empty object,
  // which a later flush can write out as a new file.
  if (preload) Parse();
}

IniFile::~IniFile() {
  while (sections != nullptr) {
    IniSection* next = sections->next;
    FreeKeys(sections->keys);
    KV_FREE(sections->name);
    KV_FREE(sections);
    sections = next;
  }
  KV_FREE(fileName);
  KV_FREE(text);
}

void IniFile::LoadFromString(const char* source) {
  KV_FREE(text);
  // Sections already held are kept; the ones parsed now go in front of them and win the lookups.
  text = IniCopy(source);
  textLength = int32_t(strlen(text));
  Parse();
}

bool IniFile::Parse() {
  // Text already held is parsed as it is; only without it is the file read.
  if (text == nullptr) {
    if (fileName == nullptr) return false;
    int32_t size = 0;
    // The copy in the save area comes first, so values written earlier replace those of the
    // bundle.
    uint8_t* data = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                      : LoadSave_ReadBundleFile(fileName, &size);
    if (data == nullptr) return false;
    text = reinterpret_cast<char*>(data);
    textLength = size;
  }
  ParseText();
  KV_FREE(text);
  // Null makes the next Parse read the file again.
  text = nullptr;
  return true;
}

bool IniFile::SkipBlanks() {
  bool passed = false;
  while (!AtEnd() && IsBlank(text[cursor])) {
    char c = text[cursor];
    if (c == '#' || c == ';') {
      while (!AtEnd() && text[cursor] != '\r' && text[cursor] != '\n') ++cursor;
      ++lineCount;
      passed = true;
      continue;
    }
    // A passed line end matters to ReadKey, which must not take the next line as the value of an
    // empty key.
    if (c == '\n' || c == '\r') passed = true;
    if (c == '\n') ++lineCount;
    ++cursor;
  }
  return passed;
}

bool IniFile::ReadSectionHeader() {
  // At '['; the name is every byte up to the next ']'.
  const char* close =
      static_cast<const char*>(memchr(text + cursor + 1, ']', size_t(textLength - cursor - 1)));
  // An unclosed header ends the parsing in ParseText; what was read before it stays.
  if (close == nullptr) return false;
  auto* s = static_cast<IniSection*>(KV_ALLOC_ZERO(sizeof(IniSection)));
  s->name = IniCopy(text + cursor + 1, size_t(close - (text + cursor + 1)));
  // The new section becomes the head, which ParseText passes to ReadKey as the current one.
  s->next = sections;
  sections = s;
  cursor = int32_t(close - text) + 1;
  return true;
}

bool IniFile::ReadKey(IniSection* section) {
  SkipBlanks();
  if (AtEnd() || text[cursor] == '[') return false;
  const char* eq =
      static_cast<const char*>(memchr(text + cursor, '=', size_t(textLength - cursor)));
  // Without another '=' no further key can follow, so the cursor jumps to the end.
  if (eq == nullptr) {
    cursor = textLength;
    return false;
  }
  int32_t start = cursor;
  int32_t end = int32_t(eq - text);
  while (end > start && IsBlank(text[end - 1])) --end;
  cursor = int32_t(eq - text) + 1;
  // A key with no value on its line is not stored. In "a=" followed by "b=2", the cursor is left
  // at b and ParseText calls again.
  if (SkipBlanks() || AtEnd()) return false;
  std::string value;
  char c = text[cursor];
  if (c == '"' || c == '\'') {
    // A quoted value ends at the same quote or at the line end, and the rest of the line is
    // dropped. Comment marks and outer spaces inside the quotes are kept.
    int32_t v = ++cursor;
    while (!AtEnd() && text[cursor] != c && text[cursor] != '\r' && text[cursor] != '\n') ++cursor;
    value.assign(text + v, size_t(cursor - v));
    while (!AtEnd() && text[cursor] != '\r' && text[cursor] != '\n') ++cursor;
  } else {
    // A bare value stops at a comment mark: "a = 12 px ; wide" gives "12 px". A zero byte stops it
    // too, since strchr also matches the terminator of its list.
    int32_t v = cursor;
    while (!AtEnd() && strchr("\r\n#;", text[cursor]) == nullptr) ++cursor;
    int32_t e = cursor;
    while (e > v && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    value.assign(text + v, size_t(e - v));
  }
  auto* k = static_cast<IniKey*>(KV_ALLOC_ZERO(sizeof(IniKey)));
  k->key = IniCopy(text + start, size_t(end - start));
  k->value = IniCopy(value.c_str(), value.size());
  k->next = section->keys;
  section->keys = k;
  return true;
}

void IniFile::ParseText() {
  cursor = 0;
  lineCount = 0;
  // The casts are needed because a signed char would never equal 0xEF.
  if (textLength >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB &&
      uint8_t(text[2]) == 0xBF)
    cursor = 3;
  SkipBlanks();
  while (!AtEnd() && text[cursor] != '[') ++cursor;
  // Anything before the first '[' is skipped, as a key needs a section to go into. From here on
  // sections is not null.
  if (AtEnd() || !ReadSectionHeader()) return;
  while (!AtEnd()) {
    // False can mean the end, a new header or a key without a value; only the last goes straight
    // round the loop again.
    if (ReadKey(sections)) continue;
    if (AtEnd()) break;
    if (text[cursor] == '[') {
      if (!ReadSectionHeader()) return;
    }
  }
}

IniSection* IniFile::FindSection(const char* section) const {
  if (section == nullptr) return nullptr;
  for (IniSection* s = sections; s != nullptr; s = s->next)
    if (strcmp(s->name, section) == 0) return s;
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
  IniSection* s = FindSection(section);
  if (s == nullptr || key == nullptr) return nullptr;
  for (IniKey* k = s->keys; k != nullptr; k = k->next)
    if (strcmp(k->key, key) == 0) return k;
  return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key,
                                const char* defaultValue) const {
  IniKey* k = FindKey(section, key);
  // The pointer belongs to the key and ends with it, or with the next write to it.
  return k ? k->value : defaultValue;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) {
  IniKey* k = FindKey(section, key);
  if (k == nullptr) return defaultValue;
  // Reads leading digits, so "12px" gives 12 and "abc" gives 0; 3000000000 is held at 2147483647.
  long long v = strtoll(k->value, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return int(v);
}

double IniFile::ReadReal(const char* section, const char* key, double defaultValue) const {
  IniKey* k = FindKey(section, key);
  return k ? strtod(k->value, nullptr) : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  if (section == nullptr || key == nullptr) return false;
  // This section name is a command channel and is never stored. One key and value pair flushes the
  // object without closing it; other pairs do nothing, yet still return true.
  if (strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (strcmp(key, "INI_FILE_FLUSH") == 0 && value != nullptr && strcmp(value, "NOW") == 0)
      KV_FREE(Flush());
    return true;
  }
  IniSection* s = FindSection(section);
  if (s == nullptr) {
    // Zeroed memory gives the new section an empty key list.
    s = static_cast<IniSection*>(KV_ALLOC_ZERO(sizeof(IniSection)));
    s->name = IniCopy(section);
    s->next = sections;
    sections = s;
  }
  IniKey* k = FindKey(section, key);
  if (k == nullptr) {
    k = static_cast<IniKey*>(KV_ALLOC_ZERO(sizeof(IniKey)));
    k->key = IniCopy(key);
    k->next = s->keys;
    s->keys = k;
  }
  KV_FREE(k->value);
  k->value = IniCopy(value);
  dirty = true;
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (s == nullptr || key == nullptr) return false;
  // Walking the links rather than the nodes lets the first key be removed like the others. Only
  // the newest match goes: after a=1 and a=2, a delete makes 1 readable again.
  for (IniKey** link = &s->keys; *link != nullptr; link = &(*link)->next) {
    IniKey* k = *link;
    if (strcmp(k->key, key) != 0) continue;
    *link = k->next;
    // Cut off, or FreeKeys would free the rest of the section's keys as well.
    k->next = nullptr;
    FreeKeys(k);
    dirty = true;
    return true;
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (section == nullptr) return false;
  for (IniSection** link = &sections; *link != nullptr; link = &(*link)->next) {
    IniSection* s = *link;
    if (strcmp(s->name, section) != 0) continue;
    *link = s->next;
    FreeKeys(s->keys);
    KV_FREE(s->name);
    KV_FREE(s);
    dirty = true;
    return true;
  }
  return false;
}

char* IniFile::Flush() {
  // The lists hold the newest item first and lookups take the first match; the text is
  // written oldest first, in the order of the file, so that reading it again builds the
  // same lists and every lookup finds the value it found before.
  std::vector<const IniSection*> order;
  for (const IniSection* s = sections; s != nullptr; s = s->next) order.push_back(s);
  std::string out;
  std::vector<const IniKey*> keys;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    out += "[";
    out += (*it)->name;
    out += "]\r\n";
    keys.clear();
    for (const IniKey* k = (*it)->keys; k != nullptr; k = k->next) keys.push_back(k);
    for (auto kt = keys.rbegin(); kt != keys.rend(); ++kt) {
      out += (*kt)->key;
      out += "=";
      AppendQuoted(out, (*kt)->value);
      out += "\r\n";
    }
  }
  // A write-back that fails keeps the object dirty, so the next flush tries again; the
  // writer has said why on the debug console.
  if (dirty && fileName != nullptr &&
      LoadSave_WriteSaveFile(fileName, out.data(), int32_t(out.size())))
    dirty = false;
  // The text is returned whether or not a file was written.
  return IniCopy(out.c_str(), out.size());
}

OptionsReader* IniFile_OpenOptions(const char* path) {
  // Without preload, because the constructor drops the result of Parse, which is needed here to
  // report an unreadable file.
  IniFile* ini = new IniFile(path, false);
  if (!ini->Parse()) {
    delete ini;
    return nullptr;
  }
  return ini;
}

void IniFile_CloseOptions(OptionsReader* ini) {
  // Deleting through the base type is right because its destructor is virtual, as the override in
  // IniFile shows.
  delete ini;
}

void Platform_ReadIniOptions(IniFile*) {}
