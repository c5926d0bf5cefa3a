/*
 * Lays out each audio table in two passes: a count with one offset slot per entry, then the
 * entries. In the chunks of a game file the slots are label references; the group file is a plain
 * byte vector, so its builder reserves zero words and patches in offsets as entries land. A sound
 * that is not present, or an empty audio image, keeps its index with offset 0.
 */
#include "gamedata/audio_chunks.h"

#include <cmath>
#include <cstring>

namespace gamedata {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}
// Overwrites four bytes that must already exist; callers reserve them with Put32(out, 0).
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

void WriteSounds(GameDataWriter& w, const std::vector<SoundSpec>& sounds) {
  w.AddChunk("SOND", [sounds](ChunkBuffer& b) {
    std::vector<Label> records(sounds.size());
    b.U32(uint32_t(sounds.size()));
    for (size_t i = 0; i < sounds.size(); ++i) {
      if (!sounds[i].present) {
        b.U32(0);
        continue;
      }
      records[i] = b.NewLabel();
      b.Ref(records[i]);
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
      const SoundSpec& s = sounds[i];
      // Skips the same entries as the first loop: their slot in records is still 0, which is also
      // a valid label number, so binding it would move another label.
      if (!s.present) continue;
      b.Bind(records[i]);
      b.String(s.name);
      b.I32(s.kind);
      b.String(s.type, true);
      b.String(s.fileName.empty() ? s.name : s.fileName);
      b.U32(s.effects);
      b.F32(s.volume);
      b.F32(s.pitch);
      b.I32(s.group);
      b.I32(s.audioIndex);
    }
  });
}

void WriteEmbeddedAudio(GameDataWriter& w, const std::vector<std::vector<uint8_t>>& entries) {
  w.AddChunk("AUDO", [entries](ChunkBuffer& b) {
    std::vector<Label> labels(entries.size());
    b.U32(uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].empty()) {
        b.U32(0);
        continue;
      }
      labels[i] = b.NewLabel();
      b.Ref(labels[i]);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].empty()) continue;
      // Pads before binding, so that the label names the length word and not the padding.
      b.Align(4);
      b.Bind(labels[i]);
      b.U32(uint32_t(entries[i].size()));
      b.Raw(entries[i].data(), entries[i].size());
    }
  });
}

void WriteAudioGroups(GameDataWriter& w, const std::vector<std::string>& names) {
  w.AddChunk("AGRP", [names](ChunkBuffer& b) {
    std::vector<Label> records(names.size());
    b.U32(uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      records[i] = b.NewLabel();
      b.Ref(records[i]);
    }
    for (size_t i = 0; i < names.size(); ++i) {
      b.Bind(records[i]);
      b.String(names[i]);
    }
  });
}

std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> out;
  PutTag(out, "FORM");
  Put32(out, 0);
  PutTag(out, "AUDO");
  Put32(out, 0);
  Put32(out, uint32_t(entries.size()));
  const size_t table = out.size();
  for (size_t i = 0; i < entries.size(); ++i) Put32(out, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    while (out.size() % 4) out.push_back(0);
    // With entries of 5 and 3 bytes the table starts at 20 and the first entry at 28; it ends at
    // 37, so the second starts at 40.
    Patch32(out, table + 4 * i, uint32_t(out.size()));
    Put32(out, uint32_t(entries[i].size()));
    out.insert(out.end(), entries[i].begin(), entries[i].end());
  }
  // Each length leaves out the bytes up to and including its own word: a 47-byte file stores 39
  // here and 31 for AUDO.
  Patch32(out, 4, uint32_t(out.size() - 8));
  Patch32(out, 12, uint32_t(out.size() - 16));
  return out;
}

std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, uint32_t rate,
                               uint16_t channels) {
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  // 36 is the header after this word: 4 for WAVE, 24 for the fmt chunk, 8 for the data tag and
  // length.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, rate);
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  Put32(out, rate * channels * 2);
  Put16(out, uint16_t(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (int16_t s : samples) Put16(out, uint16_t(s));
  return out;
}

std::vector<int16_t> SineTone(double frequency, double seconds, uint32_t rate, double amplitude) {
  // The fraction of a sample is dropped. The amplitude must stay within 32767 to fit the 16-bit
  // samples.
  const size_t n = size_t(seconds * rate);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate)));
  return out;
}

}  // namespace gamedata
