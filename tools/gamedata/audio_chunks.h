// Writers of the audio chunks: SOND (the sound list), AUDO (the embedded audio entries)
// and AGRP (the audio group names), and of an audio group file "audiogroup%d.dat" whose
// entries the group's sounds select by their audio index.
//
//   gamedata::WriteSounds(w, {{.name = "snd_beep", .audioIndex = 0}});
//   gamedata::WriteEmbeddedAudio(w, {gamedata::MakeWav16({...}, 44100, 1)});
//   std::vector<uint8_t> group1 = gamedata::BuildAudioGroupFile({wav});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

struct SoundSpec {
  bool present = true;  // false: an empty entry (offset 0)
  std::string name = {};
  int32_t kind = 101;  // 100 streamed Ogg, 101 WAV, 102 compressed Ogg, 103 decoded at load
  std::string type = ".wav";
  std::string fileName = {};
  uint32_t effects = 0;
  float volume = 1.0f;
  float pitch = 1.0f;
  int32_t group = 0;
  int32_t audioIndex = -1;
};
void WriteSounds(GameDataWriter& w, const std::vector<SoundSpec>& sounds);

// One entry per file image (a complete WAV or Ogg file); an empty image writes offset 0.
void WriteEmbeddedAudio(GameDataWriter& w, const std::vector<std::vector<uint8_t>>& entries);
void WriteAudioGroups(GameDataWriter& w, const std::vector<std::string>& names);

// A group file: an 8-byte container header, the tag "AUDO" at bytes 8 to 11, the chunk
// length at 12 to 15, then the embedded audio body with offsets from byte 0 of the file.
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries);

// A 16-bit PCM WAV image of interleaved samples.
std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, uint32_t rate,
                               uint16_t channels);
// A mono sine tone of the given frequency, length and peak amplitude.
std::vector<int16_t> SineTone(double frequency, double seconds, uint32_t rate,
                              double amplitude = 16000.0);

}  // namespace gamedata
