// The INI built-ins: one open INI object at a time.
#include <cstdio>
#include <string>

#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/file_builtins.h"
#include "data/ini_file.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// Script functions work on a single IniFile held in g_OpenIni. Both open functions first close the
// object already there, and ini_close hands its text back to the script. The read, write and
// delete functions fetch the object through a guard that raises an error when none is open. Edits
// change only the lists in memory until a flush, normally the one made by CloseOpen.
IniFile* g_OpenIni = nullptr;

// Arguments as text, copied at once: each conversion reuses the scratch area.
std::string IniText(RValue* args, int i) {
  // A null result becomes empty text, because a std::string may not be built from a null pointer.
  const char* s = VXGetString(args, i);
  return s ? s : "";
}

void IniSetReal(RValue& result, double d) {
  RValue_Free(&result);
  result.val = d;
  result.kind = KIND_NUMBER;
}

IniFile* ForReading() {
  if (g_OpenIni == nullptr) VM_ThrowError("Trying to read from undefined INI file");
  return g_OpenIni;
}
IniFile* ForWriting() {
  if (g_OpenIni == nullptr) VM_ThrowError("Trying to write to undefined INI file");
  return g_OpenIni;
}
IniFile* ForChanging() {
  if (g_OpenIni == nullptr) VM_ThrowError("Trying to change undefined INI file");
  return g_OpenIni;
}

// Flushes and deletes the open object; its text, or null when none was open.
char* CloseOpen() {
  if (g_OpenIni == nullptr) return nullptr;
  // Flush has to run before the delete. Its text is a separate block that outlives the object, and
  // the caller frees it.
  char* text = g_OpenIni->Flush();
  delete g_OpenIni;
  // Back to null, so that the guards raise their error after a close instead of returning a
  // deleted object.
  g_OpenIni = nullptr;
  return text;
}

void F_ini_open(RValue&, CInstance*, CInstance*, int, RValue* args) {
  std::string name = IniText(args, 0);
  // An empty name returns before the close, so an object that is already open stays open.
  if (name.empty()) return;
  // The old object is written back before the new file is read, so reopening the same name sees
  // the values just saved.
  KV_FREE(CloseOpen());
  g_OpenIni = new IniFile(name.c_str(), true);
}

void F_ini_open_from_string(RValue&, CInstance*, CInstance*, int, RValue* args) {
  std::string text = IniText(args, 0);
  KV_FREE(CloseOpen());
  // This object has no file name, so a flush writes nothing to disk; its changes leave only as the
  // text ini_close returns.
  g_OpenIni = new IniFile();
  g_OpenIni->LoadFromString(text.c_str());
}

void F_ini_close(RValue& result, CInstance*, CInstance*, int, RValue*) {
  char* text = CloseOpen();
  RValue_SetString(&result, text ? text : "");
  KV_FREE(text);
}

void F_ini_read_string(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForReading();
  std::string section = IniText(args, 0);
  std::string key = IniText(args, 1);
  // The null default tells a missing key from an empty value: a="" yields the empty text, not the
  // fallback.
  const char* value = ini->ReadString(section.c_str(), key.c_str(), nullptr);
  if (value != nullptr) {
    RValue_SetString(&result, value);
    return;
  }
  std::string fallback = IniText(args, 2);
  RValue_SetString(&result, fallback.c_str());
}

void F_ini_read_real(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForReading();
  std::string section = IniText(args, 0);
  std::string key = IniText(args, 1);
  // Looking for the key first keeps the fallback for missing keys only. A stored "abc" reads as 0,
  // even when the fallback is 7.
  if (ini->FindKey(section.c_str(), key.c_str()) != nullptr) {
    IniSetReal(result, ini->ReadReal(section.c_str(), key.c_str(), 0));
    return;
  }
  IniSetReal(result, VXGetReal(args, 2));
}

void F_ini_write_string(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForWriting();
  std::string section = IniText(args, 0);
  std::string key = IniText(args, 1);
  std::string value = IniText(args, 2);
  ini->WriteString(section.c_str(), key.c_str(), value.c_str());
}

void F_ini_write_real(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForWriting();
  std::string section = IniText(args, 0);
  std::string key = IniText(args, 1);
  char value[256];
  // "%f" gives six decimals, so 2.5 is stored as 2.500000.
  snprintf(value, sizeof(value), "%f", VXGetReal(args, 2));
  ini->WriteString(section.c_str(), key.c_str(), value);
}

void F_ini_key_exists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForReading();
  std::string section = IniText(args, 0);
  std::string key = IniText(args, 1);
  IniSetReal(result, ini->FindKey(section.c_str(), key.c_str()) ? 1 : 0);
}

void F_ini_section_exists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForReading();
  std::string section = IniText(args, 0);
  IniSetReal(result, ini->FindSection(section.c_str()) ? 1 : 0);
}

void F_ini_key_delete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForChanging();
  std::string section = IniText(args, 0);
  std::string key = IniText(args, 1);
  ini->DeleteKey(section.c_str(), key.c_str());
}

void F_ini_section_delete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IniFile* ini = ForChanging();
  std::string section = IniText(args, 0);
  ini->DeleteSection(section.c_str());
}

}  // namespace

// The handlers ignore their argument count, so each number here must cover the highest index its
// handler reads.
void Ini_RegisterBuiltins() {
  Function_Add("ini_open_from_string", F_ini_open_from_string, 1);
  Function_Add("ini_open", F_ini_open, 1);
  Function_Add("ini_close", F_ini_close, 0);
  Function_Add("ini_read_string", F_ini_read_string, 3);
  Function_Add("ini_read_real", F_ini_read_real, 3);
  Function_Add("ini_write_string", F_ini_write_string, 3);
  Function_Add("ini_write_real", F_ini_write_real, 3);
  Function_Add("ini_key_exists", F_ini_key_exists, 2);
  Function_Add("ini_section_exists", F_ini_section_exists, 1);
  Function_Add("ini_key_delete", F_ini_key_delete, 2);
  Function_Add("ini_section_delete", F_ini_section_delete, 1);
}
