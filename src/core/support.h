// Platform support: environment, directories, path strings, the temporary directory,
// the old runtime's '#' line breaks and the options file's "Windows" section.
// Every string a routine returns is a new memory-manager block owned by the caller.
#pragma once
#include <cstdint>

// Environment and directories.
char* Support_GetEnvironmentVariable(const char* name);
char* Support_GetWorkingDirectory();
bool Support_FileExists(const char* path);
bool Support_DirectoryExists(const char* path);
// Creates the directory and every missing parent.
bool Support_CreateDirectory(const char* path);
// Creates one directory.
bool Support_CreateDirectoryPlatform(const char* path);
// Deletes the directory with everything in it; symbolic links are removed, not followed.
bool Support_DeleteDirectory(const char* path);
char* Support_GetTempDirectory();
void Support_InitTempDirectory();
// TMPDIR, TMP or TEMP, else "/tmp"; stored for Support_GetTempDirectory.
void Support_FindTempDirectory();

// Path strings; '/' and '\\' both separate.
char* Support_ExtractFilePath(const char* path, bool keepSeparator);
char* Support_FilenameName(const char* path);
char* Support_FilenameExt(const char* path);
char* Support_FilenameDrive(const char* path);
// In place: drops one final '\\' from a path of at least two characters.
char* Support_RemoveTrailingBackslash(char* path);

// In place, for the old runtime: '#' becomes a line feed and "\#" a '#'. Returns the
// length in characters.
int Support_HashToNewline(char* text);
uint32_t NextPowerOfTwo(uint32_t v);

// The read side of the options file, implemented by the INI module.
class OptionsReader {
 public:
  virtual ~OptionsReader() = default;
  virtual int ReadInt(const char* section, const char* key, int defaultValue) = 0;
};
void Support_ReadWindowsOptions(OptionsReader* ini);

bool Support_NeedsVertexConversion();
void Support_OnGameDataLoaded(const void* data, uint32_t size);
void Support_Shutdown();
