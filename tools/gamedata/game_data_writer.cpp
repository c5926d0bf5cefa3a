/*
 * Collects specs through the Add methods and assembles them into one FORM file in Build. Each
 * chunk has a writer that fills its own ChunkBuffer, while the shared layout_ holds the strings
 * and the places that labels stand for. Offsets between chunks stay open as fixups until Build
 * knows where every chunk starts. WriteCode also links the uses of each variable and function into
 * chains and records where they begin, so CODE has to be written before VARI and FUNC when these
 * have uses. The integrity value goes in last.
 */
#include "gamedata/game_data_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "assets/chunk_tags.h"
#include "assets/integrity.h"

namespace gamedata {

namespace {

uint32_t TagOf(const std::string& text) {
  if (text.size() != 4) throw std::invalid_argument("a chunk tag has four characters");
  char t[5] = {text[0], text[1], text[2], text[3], 0};
  return ChunkTag(t);
}

// Gives the offset of the room count within the header's data, and must stay in step with the
// fields WriteHeader puts before it. From version 8 to 9 these take 100 bytes; the display name
// adds 4 at version 10, then versions 11 to 14 add 8, 8, 4 and 4, which ends at 128.
uint32_t RoomOrderOffset(int version) {
  if (version < 8) return 36;
  if (version < 10) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

}  // namespace

GameDataWriter::GameDataWriter() = default;

// Returns the entry's index, which code uses and the GLOB and KVEN lists refer to. A shared entry
// must already have been added, so an entry can't name itself or a later one.
int GameDataWriter::AddCodeEntry(const CodeEntrySpec& entry) {
  if (entry.sharesCodeOf >= int(code_.size()))
    throw std::invalid_argument("a code entry can only share the code of an earlier entry");
  code_.push_back(entry);
  return int(code_.size() - 1);
}

void GameDataWriter::SetVariableCounts(int32_t globals, int32_t instances, int32_t locals) {
  countsSet_ = true;
  globals_ = globals;
  instances_ = instances;
  locals_ = locals;
}

// The label is made here, long before TPAG is written, so that writers of other chunks can refer
// to the entry whichever chunk comes first.
int GameDataWriter::AddTexturePageEntry(const TexturePageEntrySpec& entry) {
  pages_.push_back(entry);
  pageLabels_.push_back(layout_.NewLabel());
  return int(pages_.size() - 1);
}

int GameDataWriter::AddTexture(const TextureSpec& texture) {
  textures_.push_back(texture);
  return int(textures_.size() - 1);
}

void GameDataWriter::AddChunk(uint32_t tag, ChunkWriter writer) {
  extra_.push_back({tag, std::move(writer)});
}

void GameDataWriter::AddChunk(const char (&tag)[5], ChunkWriter writer) {
  AddChunk(ChunkTag(tag), std::move(writer));
}

void GameDataWriter::AddRawChunk(const char (&tag)[5], std::vector<uint8_t> data) {
  extra_.push_back(
      {ChunkTag(tag),
       [data = std::move(data)](ChunkBuffer& out) { out.Raw(data.data(), data.size()); }, true});
}

// The end of the room list, counted from the start of the header's data. Version 17 with one room
// gives 128 + 4 + 4 = 136.
uint32_t GameDataWriter::HeaderRoomOrderEnd() const {
  return RoomOrderOffset(header_.version) + 4 + 4 * uint32_t(header_.roomOrder.size());
}

void GameDataWriter::WriteHeader(ChunkBuffer& out) {
  const HeaderSpec& h = header_;
  const int v = h.version;
  out.U8(h.debugByte);
  out.U8(h.version);
  out.U16(0);
  out.String(h.fileName);
  out.String(h.configName, true);
  out.U32(h.lastInstanceId);
  out.U32(h.lastTileId);
  out.U32(h.gameId);
  for (int i = 0; i < 3; ++i) out.U32(h.idExtra[size_t(i)]);
  if (v < 8) {
    // The oldest headers keep the room count at 36, where the indices would overlap the
    // game name; they carry no rooms.
    if (!h.roomOrder.empty())
      throw std::invalid_argument("headers below version 8 cannot carry a room order");
    out.U32(0);
    out.String(h.gameName);
    out.I32(h.runtimeGeneration);
    return;
  }
  out.U32(h.idExtra[3]);
  out.String(h.gameName);
  out.I32(h.runtimeGeneration);
  out.Zeros(12);
  out.U32(h.windowWidth);
  out.U32(h.windowHeight);
  out.U32(h.flags);
  out.Raw(h.kept72.data(), h.kept72.size());
  out.U64(0);  // the integrity value, filled in when the file is complete
  // Each of these fields pushes the room count further back, so a change here needs the same
  // change in RoomOrderOffset.
  if (v >= 10) out.String(h.displayName, true);
  if (v >= 11) out.U64(h.value104);
  if (v >= 12) out.U64(h.featureFlags);
  if (v >= 13) out.U32(h.steamAppId);
  if (v >= 14) out.U32(h.word124);
  out.U32(uint32_t(h.roomOrder.size()));
  for (int32_t r : h.roomOrder) out.I32(r);
  if (v >= 14 && NewerRuntime()) {
    out.Raw(h.integrityData.data(), h.integrityData.size());
    out.F32(h.gameSpeed);
  }
}

// Writes the code entries in one of two layouts. From format 15 on, all the records come first and
// the byte code follows them; below that, each entry's byte code sits directly behind its name and
// length. The use chains are patched into the byte code afterwards, when the position of every
// entry is known.
void GameDataWriter::WriteCode(ChunkBuffer& out) {
  codeStart_ = out.Here();
  const size_t n = code_.size();
  std::vector<Label> entryLabel(n), codeLabel(n);
  std::vector<uint32_t> codePos(n, 0);
  for (size_t i = 0; i < n; ++i) {
    entryLabel[i] = out.NewLabel();
    codeLabel[i] = out.NewLabel();
  }
  // Follows a single link, so sharesCodeOf has to name an entry that holds its own byte code.
  auto owner = [&](size_t i) {
    return code_[i].sharesCodeOf >= 0 ? size_t(code_[i].sharesCodeOf) : i;
  };
  out.U32(uint32_t(n));
  for (size_t i = 0; i < n; ++i) out.Ref(entryLabel[i]);
  if (Format15()) {
    for (size_t i = 0; i < n; ++i) {
      const CodeEntrySpec& e = code_[i];
      out.Bind(entryLabel[i]);
      out.String(e.name);
      out.U32(uint32_t(code_[owner(i)].code.size()));
      out.U16(e.localCount);
      out.U16(e.argumentWord);
      out.RelRef(codeLabel[owner(i)]);
      out.U32(e.sharesCodeOf >= 0 ? e.sharedStart : 0);
    }
    for (size_t i = 0; i < n; ++i) {
      // A sharing entry has no bytes of its own; its record already points at the owner's label.
      if (code_[i].sharesCodeOf >= 0) continue;
      codePos[i] = out.Size();
      out.Bind(codeLabel[i]);
      out.Raw(code_[i].code.data(), code_[i].code.size());
      out.Align(4);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (code_[i].sharesCodeOf >= 0)
        throw std::invalid_argument("code below format 15 cannot share byte code");
      out.Bind(entryLabel[i]);
      out.String(code_[i].name);
      out.U32(uint32_t(code_[i].code.size()));
      codePos[i] = out.Size();
      out.Bind(codeLabel[i]);
      out.Raw(code_[i].code.data(), code_[i].code.size());
      out.Align(4);
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (code_[i].sharesCodeOf >= 0) codePos[i] = codePos[owner(i)];

  // The chains: each use holds the distance to the next one.
  auto chain = [&](const std::vector<CodeUse>& uses, bool variable) -> uint32_t {
    const bool f15 = Format15();
    // The link takes the first word of a function use in format 15, and the second word in the
    // other cases. A use at offset 8 is therefore patched at 8 or at 12.
    const uint32_t wordAt = (!variable && f15) ? 0 : 4;
    std::vector<uint32_t> at;
    for (const CodeUse& u : uses) {
      if (u.codeEntry < 0 || size_t(u.codeEntry) >= n)
        throw std::invalid_argument("a use names a code entry that does not exist");
      const size_t o = owner(size_t(u.codeEntry));
      // The whole patched word must lie inside the byte code: a variable use at offset 8 needs at
      // least 16 bytes.
      if (u.offset + wordAt + 4 > code_[o].code.size())
        throw std::invalid_argument("a use lies outside its code entry's byte code");
      at.push_back(codePos[o] + u.offset);
    }
    for (size_t k = 0; k < at.size(); ++k) {
      // Distances run from one use's start to the next one's, in the order the uses were given,
      // and the last use gets 0. Uses at chunk positions 100, 140 and 200 hold 40, 60 and 0.
      const int32_t dist = k + 1 < at.size() ? int32_t(at[k + 1] - at[k]) : 0;
      const uint32_t word = at[k] + wordAt;
      if (!variable) {
        out.PatchU32(word, uint32_t(dist));
      } else {
        // A variable's word keeps its top 4 bits in format 15, or its top 3 below that, and only
        // the remaining bits take the distance. With a distance of 40, 0xA0000000 becomes
        // 0xA0000028.
        const uint32_t top = f15 ? 0xf0000000u : 0xe0000000u;
        out.PatchU32(word, (out.ReadU32(word) & top) | (uint32_t(dist) & ~top));
      }
    }
    return at.empty() ? 0 : at[0];
  };
  // Cleared first, so that element i belongs to variable or function i even when Build runs again.
  variableFirstUse_.clear();
  functionFirstUse_.clear();
  for (const VariableSpec& v : variables_) variableFirstUse_.push_back(chain(v.uses, true));
  for (const FunctionSpec& f : functions_) functionFirstUse_.push_back(chain(f.uses, false));
}

void GameDataWriter::WriteVariables(ChunkBuffer& out) {
  auto firstUse = [&](size_t i) {
    if (variables_[i].uses.empty()) {
      out.U32(0);
      return;
    }
    if (codeStart_ < 0) throw std::invalid_argument("variable uses need code entries");
    // The first use is a position counted from the start of the CODE data, which is where
    // codeStart_ was taken, so label plus addend gives the use's file offset.
    out.Ref(codeStart_, int32_t(variableFirstUse_[i]));
  };
  if (Format15()) {
    out.I32(countsSet_ ? globals_ : 0);
    out.I32(countsSet_ ? instances_ : int32_t(variables_.size()));
    out.I32(countsSet_ ? locals_ : 0);
    for (size_t i = 0; i < variables_.size(); ++i) {
      out.String(variables_[i].name);
      out.I32(variables_[i].scope);
      out.I32(variables_[i].index);
      out.U32(uint32_t(variables_[i].uses.size()));
      firstUse(i);
    }
  } else {
    // No count is written in this layout. Each record is three words, so the chunk's length tells
    // how many there are: 36 bytes hold three variables.
    for (size_t i = 0; i < variables_.size(); ++i) {
      out.String(variables_[i].name);
      out.U32(uint32_t(variables_[i].uses.size()));
      firstUse(i);
    }
  }
}

void GameDataWriter::WriteFunctions(ChunkBuffer& out) {
  if (Format15()) out.U32(uint32_t(functions_.size()));
  for (size_t i = 0; i < functions_.size(); ++i) {
    out.String(functions_[i].name);
    out.U32(uint32_t(functions_[i].uses.size()));
    if (functions_[i].uses.empty()) {
      out.U32(0);
    } else {
      if (codeStart_ < 0) throw std::invalid_argument("function uses need code entries");
      out.Ref(codeStart_, int32_t(functionFirstUse_[i]));
    }
  }
  if (!Format15()) {
    if (!codeLocals_.empty())
      throw std::invalid_argument("code locals exist only from format 15 on");
    return;
  }
  out.U32(uint32_t(codeLocals_.size()));
  for (const CodeLocalsSpec& c : codeLocals_) {
    out.U32(uint32_t(c.locals.size()));
    out.String(c.codeName);
    for (const auto& [index, name] : c.locals) {
      out.I32(index);
      out.String(name);
    }
  }
}

// Has to run after every other writer, because a string first named later would miss the list. It
// must not name new strings itself, since the count and the labels are fixed at the start.
void GameDataWriter::WriteStrings(ChunkBuffer& out) {
  const auto& strings = layout_.strings();
  std::vector<Label> record(strings.size());
  out.U32(uint32_t(strings.size()));
  for (size_t i = 0; i < strings.size(); ++i) {
    record[i] = out.NewLabel();
    out.Ref(record[i]);
  }
  for (size_t i = 0; i < strings.size(); ++i) {
    out.Bind(record[i]);
    out.U32(uint32_t(strings[i].size()));
    // References to a string lead to its first character, not to the length word before it. The
    // length leaves out the closing zero: "ab" takes 4 + 2 + 1 bytes and is padded to 8.
    out.Bind(layout_.StringLabel(uint32_t(i)));
    out.Raw(strings[i].data(), strings[i].size());
    out.U8(0);
    out.Align(4);
  }
}

void GameDataWriter::WriteTexturePages(ChunkBuffer& out) {
  const std::vector<Label>& item = pageLabels_;
  out.U32(uint32_t(pages_.size()));
  for (Label l : item) out.Ref(l);
  for (size_t i = 0; i < pages_.size(); ++i) {
    const TexturePageEntrySpec& p = pages_[i];
    out.Bind(item[i]);
    // Eleven 16-bit fields make 22 bytes, so the alignment below adds two and each record takes
    // 24.
    for (int16_t f : {p.x, p.y, p.width, p.height, p.xOffset, p.yOffset, p.cropWidth, p.cropHeight,
                      p.fullWidth, p.fullHeight, p.texture})
      out.I16(f);
    out.Align(4);
  }
}

void GameDataWriter::WriteTextures(ChunkBuffer& out) {
  const size_t n = textures_.size();
  std::vector<Label> entry(n), image(n);
  out.U32(uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    entry[i] = out.NewLabel();
    image[i] = out.NewLabel();
    out.Ref(entry[i]);
  }
  for (size_t i = 0; i < n; ++i) {
    out.Bind(entry[i]);
    out.U32(textures_[i].flags);
    if (NewerRuntime()) out.U32(textures_[i].extra);
    out.Ref(image[i]);
  }
  for (size_t i = 0; i < n; ++i) {
    out.Bind(image[i]);
    out.Raw(textures_[i].image.data(), textures_[i].image.size());
    out.Align(4);
  }
}

// Plans the chunks, sorts them, runs their writers, computes where each one lands, joins them and
// then resolves the references. From the sort on, plan, chunks and base share one index, which is
// also the chunk number given to each buffer, so none of them may be reordered alone.
std::vector<uint8_t> GameDataWriter::Build() {
  struct Planned {
    uint32_t tag;
    ChunkWriter writer;
    bool raw = false;
  };
  std::vector<Planned> plan;
  const uint32_t headerTag = TagOf(header_.tag);
  plan.push_back({headerTag, [this](ChunkBuffer& b) { WriteHeader(b); }});
  auto list = [](const std::vector<uint32_t>& codes) {
    // Holds a reference to the member vector, not to a temporary, so it stays valid until the
    // writer runs.
    return [&codes](ChunkBuffer& b) {
      b.U32(uint32_t(codes.size()));
      for (uint32_t c : codes) b.U32(c);
    };
  };
  if (!globalInit_.empty()) plan.push_back({ChunkTag("GLOB"), list(globalInit_)});
  if (!gameEnd_.empty()) plan.push_back({ChunkTag("KVEN"), list(gameEnd_)});
  if (!pages_.empty())
    plan.push_back({ChunkTag("TPAG"), [this](ChunkBuffer& b) { WriteTexturePages(b); }});
  // Forgets the label of an earlier Build; if no CODE chunk is written before them, uses then
  // throw instead of pointing at an old place.
  codeStart_ = -1;
  if (!code_.empty()) plan.push_back({ChunkTag("CODE"), [this](ChunkBuffer& b) { WriteCode(b); }});
  if (!variables_.empty() || countsSet_)
    plan.push_back({ChunkTag("VARI"), [this](ChunkBuffer& b) { WriteVariables(b); }});
  if (!functions_.empty() || !codeLocals_.empty())
    plan.push_back({ChunkTag("FUNC"), [this](ChunkBuffer& b) { WriteFunctions(b); }});
  plan.push_back({ChunkTag("STRG"), [this](ChunkBuffer& b) { WriteStrings(b); }});
  if (!textures_.empty())
    plan.push_back({ChunkTag("TXTR"), [this](ChunkBuffer& b) { WriteTextures(b); }});
  for (const Extra& e : extra_) plan.push_back({e.tag, e.writer, e.raw});
  // Tags from SetChunkOrder rank from -10000 up, ahead of the known ones, and unknown tags share
  // 1000. The stable sort keeps chunks of equal rank in the order they were added.
  auto rank = [this](uint32_t tag) {
    for (size_t i = 0; i < order_.size(); ++i)
      if (TagOf(order_[i]) == tag) return int(i) - 10000;
    const int index = ChunkOrderIndex(tag);
    return index < 0 ? 1000 : index;
  };
  std::stable_sort(plan.begin(), plan.end(), [&rank](const Planned& a, const Planned& b) {
    return rank(a.tag) < rank(b.tag);
  });

  // Every chunk is written before the string list, which holds the strings they name.
  std::vector<ChunkBuffer> chunks;
  chunks.reserve(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) chunks.emplace_back(plan[i].tag, int(i), &layout_);
  for (size_t i = 0; i < plan.size(); ++i)
    if (plan[i].tag != ChunkTag("STRG")) plan[i].writer(chunks[i]);
  for (size_t i = 0; i < plan.size(); ++i)
    if (plan[i].tag == ChunkTag("STRG")) plan[i].writer(chunks[i]);
  // Every chunk but a raw one is a whole number of words long, so every chunk's data
  // starts on a 4-byte boundary of the file and a chunk's own alignment is the file's
  // (sequence records align their keyframe parts counted from the start of the file).
  for (size_t i = 0; i < plan.size(); ++i)
    if (!plan[i].raw) chunks[i].Align(4);

  std::vector<uint32_t> base(chunks.size());
  // Starts behind the FORM tag and length. base holds the start of a chunk's data, past its own
  // 8-byte header: a first chunk of 136 bytes has base 16 and the next one 160.
  uint64_t pos = 8;
  for (size_t i = 0; i < chunks.size(); ++i) {
    base[i] = uint32_t(pos + 8);
    pos += 8 + chunks[i].Size();
  }
  // The sum is kept in 64 bits so that this test sees an overflow before any of the 32-bit offsets
  // are used.
  if (pos > 0xffffffffull) throw std::invalid_argument("the file would exceed 4 GiB");
  std::vector<uint8_t> file;
  file.reserve(size_t(pos));
  auto put32 = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  put32(ChunkTag("FORM"));
  put32(uint32_t(pos - 8));
  for (ChunkBuffer& c : chunks) {
    put32(c.tag());
    put32(c.Size());
    file.insert(file.end(), c.bytes().begin(), c.bytes().end());
  }
  for (size_t i = 0; i < chunks.size(); ++i) {
    for (const ChunkBuffer::Fixup& f : chunks[i].fixups()) {
      const FileLayout::Place& p = layout_.places.at(size_t(f.label));
      if (p.chunk < 0) throw std::invalid_argument("a reference to a place never written");
      int64_t target = int64_t(base[size_t(p.chunk)]) + p.position + f.addend;
      const uint32_t at = base[i] + f.at;
      // A relative reference counts from the word that holds it: a word at 200 pointing to 260
      // stores 60. The others store the offset in the file.
      const int64_t value = f.relative ? target - int64_t(at) : target;
      const uint32_t word = uint32_t(value);
      std::memcpy(file.data() + at, &word, 4);
    }
  }
  if (header_.version >= 14 && NewerRuntime()) {
    // The header was planned first, but the sort may have moved it. This step follows the fixups
    // because the value is computed over header bytes that contain resolved string offsets.
    size_t headerChunk = 0;
    while (plan[headerChunk].tag != headerTag) ++headerChunk;
    const uint32_t h = base[headerChunk];
    const uint64_t value = GameData_IntegrityValue(file.data() + h, HeaderRoomOrderEnd());
    std::memcpy(file.data() + h + kIntegrityStoredOffset, &value, 8);
  }
  return file;
}

// Walks the chunk headers from behind the FORM header and returns where the data starts, so the
// first chunk in the file is found at 16. It stops when fewer than 8 bytes are left for a header.
long FindChunk(const std::vector<uint8_t>& file, const char (&tag)[5]) {
  const uint32_t want = ChunkTag(tag);
  size_t pos = 8;
  while (pos + 8 <= file.size()) {
    uint32_t t, len;
    std::memcpy(&t, file.data() + pos, 4);
    std::memcpy(&len, file.data() + pos + 4, 4);
    if (t == want) return long(pos + 8);
    pos += 8 + size_t(len);
  }
  return -1;
}

}  // namespace gamedata
