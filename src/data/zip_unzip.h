// zip_unzip: extracts a zip archive into a folder of the save area.
#pragma once
#include <cstdint>

// Resolves the archive (save area when it exists there or nowhere, else the bundle)
// and the target folder (save area) and extracts every entry. The number of entries
// in the archive, 0 when it cannot be opened.
int32_t Zip_Unzip(const char* archive, const char* target);
// Extracts the archive at a resolved path into the folder; entries whose names would
// leave the folder are skipped. The number of entries.
int32_t Command_Unzip(const char* zipPath, const char* folder);
