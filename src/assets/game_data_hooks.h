// Calls the loader makes into modules that come after it. Each module registers its
// entries at start-up; an entry left null is skipped (the module is not there yet).
#pragma once
#include <cstdint>

struct CodeLocalsRecord;

enum GameDataAssetTable {
  kAssetSprites,
  kAssetBackgrounds,
  kAssetPaths,
  kAssetScripts,
  kAssetFonts,
  kAssetTimelines,
  kAssetObjects,
  kAssetRooms,
  kAssetOptions,
  kAssetTableCount
};

struct GameDataHooks {
  // Variable and built-in function registries (vm).
  void (*InitKVLFunctions)();
  void (*Code_Variable_Init)(int globalCount, int instanceCount);
  int (*Code_Variable_AddName)(const char* name, int scope, int index);
  // Appends a copy of the name to the global-name array.
  void (*Code_Variable_AddGlobalName)(const char* name);
  int (*Code_Variable_Resolve)(const char* name);
  int (*Variable_BuiltIn_Find)(const char* name);
  bool (*Code_Function_Find)(const char* name, int* index);
  // The code-locals list of the FUNC chunk, already checked and parsed.
  void (*Code_Variable_LoadCodeLocals)(const CodeLocalsRecord* records, int count);
  // A load error the runtime reports as a runtime error ("Error on load\n...").
  void (*ReportLoadError)(const char* message);

  // Collector and global object (vm): numbering the generations, making the oldest the
  // one that receives new objects, creating the global object and the root container
  // and starting the collector thread; and after the walk, making generation 0 current.
  void (*BeginWalkObjects)(int globalCount, int instanceCount);
  void (*EndWalkObjects)();
  void (*JS_InitGlobalEnvironment)();
  void (*JS_CreateResourceObject)();

  // Asset tables emptied before the walk, in this order.
  void (*InitAssetTable[kAssetTableCount])();
  // Newer runtime: clear the camera manager and create the default camera (rooms).
  void (*ResetCameras)();

  // Game loop and rooms.
  void (*Room_SetLastInstanceId)(int id);
  void (*Room_SetLastTileId)(int id);
  void (*SetGameSpeed)(double fps);

  // Options: the audio system is enabled (options flag 4); AGRP is read only then.
  bool (*AudioSystemEnabled)();

  // Renderer: textures of the TXTR chunk, the extra word of a newer-runtime texture
  // entry, and the texture groups' ids remapped from file positions to texture ids.
  int (*GR_Texture_CreateFromImage)(const uint8_t* image, uint32_t length, int flags,
                                    bool scalable);
  void (*Texture_SetExtraWord)(int textureId, uint32_t extra);
  void (*TextureGroups_RemapTextureIds)(const int* textureIds, int count);
  // The texture-page entries kept in place by TPAG: each entry as it is checked, after the
  // entries of an earlier read are forgotten (the renderer's registry of live entries).
  void (*TexturePages_Forget)();
  void (*TexturePage_Register)(const uint8_t* entry);
  // After the embedded images (EMBI): the particle shape images are looked up (particles).
  void (*Particle_InitShapeTextures)();

  // Platform hook after the game file was read and found to be an IFF file.
  void (*Support_OnGameDataLoaded)(const uint8_t* image, uint32_t length);
};

extern GameDataHooks g_GameDataHooks;
