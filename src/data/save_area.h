// Where the files a game names live: the bundle (the read-only directory of the game
// data file) and the save area (a per-user writable directory), the sandbox that keeps
// names inside them, and the whole-file services built on the two resolvers. Names are
// UTF-8; names the game gives may use backslashes, which are read as slashes.
#pragma once
#include <cstdint>
#include <cstdio>

// The size of every resolved-path buffer. A resolved path that does not fit the buffer
// it is written into is refused (empty result) with a runtime error.
constexpr int32_t kSavePathSize = 2048;

// ---- Roots (set on the main thread at start-up and from the options) ----------------

// The directory of the game data file; a trailing separator is added when missing.
void SaveArea_SetBundleDirectory(const char* directory);
const char* SaveArea_GetBundleDirectory();
// The per-user save directory; a trailing separator is added when missing.
void SaveArea_SetSaveDirectory(const char* directory);
const char* SaveArea_GetSaveDirectory();
// The working_directory text; null leaves it unset (the resolvers then skip it).
void SaveArea_SetWorkingDirectory(const char* directory);

// The roots are kept by the start-up module (the game directory, the per-user save
// prefix under $XDG_DATA_HOME or ~/.local/share, the working_directory text), which is
// built after this one: it fills these hooks at start-up, and every resolution then
// reads the roots through them. While a hook is null, the value set above is used.
struct SaveAreaRootHooks {
  const char* (*bundleDirectory)();
  const char* (*saveDirectory)();
  const char* (*workingDirectory)();  // null or empty while unset
};
extern SaveAreaRootHooks SaveArea_RootHooks;
// Options flag: paths outside the roots pass unchanged.
void SaveArea_SetSandboxOff(bool off);
// Forgets every root set above, the whitelists and the switch (the hooks stay).
void SaveArea_Reset();

// ---- Whitelists of dialog-picked names and save-group folders ------------------------

struct FileWhitelistEntry {
  FileWhitelistEntry* next;
  char* path;  // UTF-8, slashes
  uint8_t prefix;
};
struct FileWhitelist {
  FileWhitelistEntry* head = nullptr;
};
extern FileWhitelist FileReadWhitelist;
extern FileWhitelist FileWriteWhitelist;
// Adds an entry at the head and answers the stored copy of the path.
const char* FileWhitelist_Add(FileWhitelist* list, const char* path, bool prefix);
// A prefix entry admits the path itself and everything inside it (whole path
// components: "/a/game" admits "/a/game/x", not "/a/game2"); any other entry only the
// very same text.
bool FileWhitelist_Contains(const FileWhitelist* list, const char* path);
bool FileWhitelist_ContainsPrefix(const FileWhitelist* list, const char* path);
void FileWhitelist_Clear(FileWhitelist* list);

// ---- Resolvers --------------------------------------------------------------------

// The bundle resolution of the name into out (size bytes); "" when refused. A missing
// file inside the bundle is looked up again without regard to letter case. A path that
// lies in the bundle or the save area by its text is refused when its symbolic links
// lead outside both (this holds for the save resolution too).
void LoadSave_MakeBundlePath(char* out, int32_t size, const char* name);
// The save resolution of the name into out (size bytes); "" when refused.
void LoadSave_MakeSavePath(char* out, int32_t size, const char* name);
// The save resolution as a new memory-manager string the caller frees. A name outside
// every root is refused with a debug-console line unless `reportRefusal` is false (a
// caller that only asks whether the save area holds the file says itself what is missing).
char* LoadSave_NewSavePath(const char* name, bool reportRefusal = true);

// Admits writes under a folder of the save area (given absolute, or relative as the save
// resolution takes it) by a prefix entry of the write whitelist. A folder outside the
// save area, or named with a ".." step, is refused with a debug-console line: false.
bool SaveArea_AddWriteFolder(const char* path);

// ---- Whole-file services ----------------------------------------------------------

bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// A new memory-manager block (one zero byte past the end) owned by the caller, or null.
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
// Creates the missing directories and writes the whole file into the save area, whole
// or not at all (File_WriteAtomic): false, with the old file kept and a debug-console
// line naming the path and the reason, when the name is refused or the write fails.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t size);
bool LoadSave_DeleteSaveFile(const char* name);

// Plain-path services under the resolvers.
FILE* File_OpenUtf8(const char* path, const char* mode);
// True for a path that opens for reading as a file (directories do not).
bool File_ExistsUtf8(const char* path);
uint8_t* File_LoadWhole(const char* path, int32_t* size);
// Creates the directory that holds the path (the text before its last separator).
void File_CreateDirectoriesForPath(const char* path);

// Fills the data structures', the buffers' and the CSV loader's file hooks with the
// resolvers above.
void SaveArea_RegisterHooks();
