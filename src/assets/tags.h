// Asset lookup by name across every asset table, asset names by index and type, and
// the tag store: free-form text tags attached to assets, loaded from TAGS.
#pragma once
#include <cstdint>
#include <vector>

#include "core/hash_map.h"

struct GameImage;

enum AssetType : int32_t {
  kAssetNone = -1,
  kAssetObject = 0,
  kAssetSprite = 1,
  kAssetSound = 2,
  kAssetRoom = 3,
  kAssetBackground = 4,
  kAssetPath = 5,
  kAssetScript = 6,
  kAssetFont = 7,
  kAssetTimeline = 8,
  kAssetShader = 10,
  kAssetSequence = 11,
  kAssetAnimCurve = 12,
};

// The tables other subsystems own: lookup by name (-1 when none) and name by index
// (null when none). Registered by their subsystems; skipped while null.
struct AssetHooks {
  int32_t (*SpriteFind)(const char* name);
  int32_t (*SoundFind)(const char* name);
  int32_t (*FontFind)(const char* name);
  int32_t (*ShaderFind)(const char* name);
  int32_t (*SequenceFind)(const char* name);
  int32_t (*AnimCurveFind)(const char* name);
  const char* (*SpriteName)(int32_t index);
  const char* (*FontName)(int32_t index);
  const char* (*ShaderName)(int32_t index);
  const char* (*SequenceName)(int32_t index);
  const char* (*AnimCurveName)(int32_t index);
};
extern AssetHooks g_AssetHooks;

int32_t Asset_FindByName(const char* name, int32_t* type);
const char* Asset_GetName(int32_t index, int32_t type);

struct TagList {
  int32_t count = 0;
  int32_t capacity = 0;
  const char** tags = nullptr;
};

class TagManager {
 public:
  TagManager();
  ~TagManager();
  TagManager(const TagManager&) = delete;
  TagManager& operator=(const TagManager&) = delete;

  void Reset();
  bool Load(const uint8_t* data, uint32_t length, const GameImage& image);
  int NamesToTags(const char** names, int n, bool create);
  bool AddTags(int32_t index, int32_t type, const char** names, int n);
  bool RemoveTags(int32_t index, int32_t type, const char** names, int n);
  bool ClearTags(int32_t index, int32_t type);
  bool HasTags(int32_t index, int32_t type, const char** names, int n, bool all);
  TagList* GetTags(int32_t index, int32_t type);
  std::vector<const char*> GetAssetNamesWithTags(const char** names, int n);
  std::vector<int32_t> GetAssetIdsWithTags(const char** names, int32_t type, int n);

  // A script is keyed by its index whether it is named by index or by its script value
  // (index + 100000, what a lookup by name answers).
  static int32_t Key(int32_t index, int32_t type) {
    if (type == kAssetScript && index >= 100000) index -= 100000;
    return int32_t(uint32_t(type) << 24 | (uint32_t(index) & 0xFFFFFF));
  }

 private:
  template <typename F>
  void ForEachTagged(const char** names, int n, F&& visit);
  CHashMap<const char*, const char*> names_;
  CHashMap<int32_t, TagList*> assets_;
  std::vector<char*> owned_;
};
extern TagManager g_TagManager;

bool TagManager_Load(uint8_t* data, uint32_t length, const GameImage& image);

void Asset_RegisterFunctions();
void Tag_RegisterFunctions();
