// zip_unzip: extracts a zip archive into a folder of the save area.
#pragma once
#include <cstdint>

// Resolves the archive (save area when it exists there or nowhere, else the bundle)
// and the target folder (save area) and extracts every entry. The number of entries
// in the archive, 0 when it cannot be opened.
int32_t Zip_Unzip(const char* archive, const char* target);
// Extracts the archive at a resolved path into the folder; entries whose names would
// leave the folder, and entries stored as symbolic links, are skipped. Entries are
// inflated in bounded blocks and written whole or not at all. The number of entries;
// 0 for an archive refused because its contents pass the extraction limit.
int32_t Command_Unzip(const char* zipPath, const char* folder);

// The most bytes one archive may extract (declared or actually inflated): a setting,
// 1 GiB unless changed.
constexpr uint64_t kZipDefaultExtractLimit = uint64_t(1) << 30;
void Zip_SetExtractLimit(uint64_t bytes);
uint64_t Zip_GetExtractLimit();
