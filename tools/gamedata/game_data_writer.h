// Writes game data files (FORM): the header, the code, variable, function and string
// lists, the global-initialisation and game-end lists, texture-page entries and
// textures. Other chunks are added with AddChunk by the writer of their subsystem.
//
//   gamedata::GameDataWriter w;
//   w.SetHeader({.version = 15, .gameName = "demo", .roomOrder = {0}});
//   int code = w.AddCodeEntry({.name = "kvl_Script_main", .code = {...}});
//   w.AddVariable({.name = "score", .scope = -1, .index = 0, .uses = {{code, 0}}});
//   std::vector<uint8_t> file = w.Build();
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/chunk_buffer.h"

namespace gamedata {

struct HeaderSpec {
  std::string tag = "GEN8";  // GEN7 and GENL for the oldest files
  uint8_t debugByte = 1;
  uint8_t version = 15;
  std::string fileName = "game";
  std::string configName;  // empty: no offset ("Default")
  uint32_t lastInstanceId = 100000;
  uint32_t lastTileId = 10000000;
  uint32_t gameId = 0;
  std::array<uint32_t, 4> idExtra{};
  std::string gameName = "Game";
  int32_t runtimeGeneration = 2;
  uint32_t windowWidth = 640, windowHeight = 480, flags = 0;  // version 8 and later
  std::array<uint8_t, 20> kept72{};
  std::string displayName;    // version 10 and later; empty: no offset
  uint64_t value104 = 0;      // 11 and later
  uint64_t featureFlags = 0;  // 12 and later
  uint32_t steamAppId = 0;    // 13 and later
  uint32_t word124 = 0;       // 14 and later
  std::vector<int32_t> roomOrder = {};
  // Version 14 and later in the newer runtime (generation 2 or more).
  std::array<uint8_t, 40> integrityData{};
  float gameSpeed = 60.0f;
};

struct CodeEntrySpec {
  std::string name = {};
  std::vector<uint8_t> code = {};
  uint16_t localCount = 0;    // format 15 and later
  uint16_t argumentWord = 0;  // format 15 and later
  int sharesCodeOf = -1;      // format 15: use the byte code of an earlier entry
  uint32_t sharedStart = 0;
};

// One use of a variable or function: a byte offset into a code entry's byte code.
struct CodeUse {
  int codeEntry;
  uint32_t offset;
};

struct VariableSpec {
  std::string name = {};
  int32_t scope = -1;  // format 15 and later
  int32_t index = 0;   // format 15 and later
  std::vector<CodeUse> uses = {};
};

struct FunctionSpec {
  std::string name = {};
  std::vector<CodeUse> uses = {};
};

struct CodeLocalsSpec {
  std::string codeName = {};
  std::vector<std::pair<int32_t, std::string>> locals = {};  // {index, name}
};

// The eleven signed 16-bit fields of a texture-page entry.
struct TexturePageEntrySpec {
  int16_t x = 0, y = 0, width = 0, height = 0, xOffset = 0, yOffset = 0;
  int16_t cropWidth = 0, cropHeight = 0, fullWidth = 0, fullHeight = 0;
  int16_t texture = 0;  // the texture's position in the TXTR chunk
};

struct TextureSpec {
  uint32_t flags = 0;  // bit 0: scalable
  uint32_t extra = 0;  // newer runtime only
  std::vector<uint8_t> image = {};
};

class GameDataWriter {
 public:
  using ChunkWriter = std::function<void(ChunkBuffer&)>;

  GameDataWriter();

  // The string's index in the string list (the same text is stored once).
  uint32_t AddString(std::string_view text) { return layout_.Intern(text); }
  void SetHeader(const HeaderSpec& header) { header_ = header; }
  const HeaderSpec& header() const { return header_; }

  int AddCodeEntry(const CodeEntrySpec& entry);
  // Format 15 and later: the three counts at the start of the variable list. When not
  // set, the counts are those of the variables added.
  void SetVariableCounts(int32_t globals, int32_t instances, int32_t locals);
  void AddVariable(const VariableSpec& variable) { variables_.push_back(variable); }
  void AddFunction(const FunctionSpec& function) { functions_.push_back(function); }
  void AddCodeLocals(const CodeLocalsSpec& locals) { codeLocals_.push_back(locals); }
  void AddGlobalInit(uint32_t codeIndex) { globalInit_.push_back(codeIndex); }
  void AddGameEnd(uint32_t codeIndex) { gameEnd_.push_back(codeIndex); }
  int AddTexturePageEntry(const TexturePageEntrySpec& entry);
  // The place of a texture-page entry, for the records of other chunks that refer to it.
  Label TexturePageLabel(int entry) const { return pageLabels_[size_t(entry)]; }
  int AddTexture(const TextureSpec& texture);

  // A chunk written by `writer`, placed at its tag's position in the file order (tags
  // the loader does not know go last, in the order they were added), and padded with
  // zeros to a whole number of words.
  void AddChunk(const char (&tag)[5], ChunkWriter writer);
  void AddChunk(uint32_t tag, ChunkWriter writer);
  // A chunk of exactly these bytes, not padded (a length that is not a multiple of 4
  // moves every later chunk off the word boundaries that the records inside them count
  // from).
  void AddRawChunk(const char (&tag)[5], std::vector<uint8_t> data);

  // Puts the listed chunks first, in the order given, ahead of the usual file order
  // (for files laid out unusually).
  void SetChunkOrder(std::vector<std::string> tags) { order_ = std::move(tags); }

  // The whole file. Throws std::invalid_argument when the specs cannot be written.
  std::vector<uint8_t> Build();

 private:
  struct Extra {
    uint32_t tag;
    ChunkWriter writer;
    bool raw = false;
  };
  bool Format15() const { return header_.version >= 15; }
  bool NewerRuntime() const { return header_.runtimeGeneration >= 2; }
  void WriteHeader(ChunkBuffer& out);
  void WriteCode(ChunkBuffer& out);
  void WriteVariables(ChunkBuffer& out);
  void WriteFunctions(ChunkBuffer& out);
  void WriteStrings(ChunkBuffer& out);
  void WriteTexturePages(ChunkBuffer& out);
  void WriteTextures(ChunkBuffer& out);
  uint32_t HeaderRoomOrderEnd() const;

  FileLayout layout_;
  HeaderSpec header_;
  std::vector<CodeEntrySpec> code_;
  std::vector<VariableSpec> variables_;
  std::vector<FunctionSpec> functions_;
  std::vector<CodeLocalsSpec> codeLocals_;
  std::vector<uint32_t> globalInit_, gameEnd_;
  std::vector<TexturePageEntrySpec> pages_;
  std::vector<Label> pageLabels_;
  std::vector<TextureSpec> textures_;
  std::vector<Extra> extra_;
  std::vector<std::string> order_;
  bool countsSet_ = false;
  int32_t globals_ = 0, instances_ = 0, locals_ = 0;
  // Filled while the CODE chunk is written: where each use chain starts.
  Label codeStart_ = -1;
  std::vector<uint32_t> variableFirstUse_, functionFirstUse_;
};

// Offset of the data of the first chunk with `tag` in a file, or -1.
long FindChunk(const std::vector<uint8_t>& file, const char (&tag)[5]);

}  // namespace gamedata
