// The ACRV and SEQN bytes the game-data writer makes for one fixture equal those of an
// independent Python transcription of the chunk layouts, and the reader reads them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/sequence_chunks.h"
#include "sequence/sequence_chunks.h"
#include "sequence_fixture.h"
#include "support/test_support.h"

namespace {

namespace gd = gamedata;

// The Python side: struct.pack of every field in the documented order. `base` is the
// file offset of the chunk data and `s` the file offsets of the texts.
const char* kLayoutPython = R"PY(
import struct
def w(*v): return b''.join(struct.pack('<I', x & 0xFFFFFFFF) for x in v)
def f(*v): return b''.join(struct.pack('<f', x) for x in v)
def pad(b, base):
    while (base + len(b)) % 4: b += b'\0'
    return b
def channels(chs):
    out = w(len(chs))
    for name, typ, it, pts in chs:
        out += w(s[name] if name else 0, typ, it, len(pts))
        for p in pts: out += f(*p)
    return out
def acrv(base):
    curves = [('ac_one', [('ch', 1, 8, [(0, 0, 0, 0, 0, 0), (1, 2, 0.5, 0, 0, 0.25)])])]
    head = w(0, len(curves))
    at = base + len(head) + 4 * len(curves)
    recs = b''
    offs = []
    for name, chs in curves:
        offs.append(at + len(recs))
        recs += w(s[name], 0) + channels(chs)
    return head + w(*offs) + recs
def keyframe(frame, length, stretch, keys):
    out = f(frame, length) + w(stretch, 0, len(keys))
    for k in keys: out += k
    return out
def seqn(base):
    head = w(0, 1)
    rec_at = base + len(head) + 4
    r = w(s['seq_one'], 1) + f(30) + w(0) + f(60) + w(4, 5) + f(0.5)
    r += w(1) + keyframe(59.9999, 3, 0, [w(0, 2, s['ev_a'], s['ev_b'])])
    r += w(2)
    # group track: a link tag and an invisible tag, one owned curve, one graphic sub-track
    r += w(s['KVGroupTrack'], s['grp'], 0, 1, 0, 2, 1, 1)
    r += w(0, 77) + w(1)
    r += w(s['KVAnimCurve'], 0) + channels([('', 0, 16, [(0, 1, 0, 0, 0, 0)])])
    r += w(s['KVGraphicTrack'], s['spr'], 0, 0, 1, 0, 0, 0)
    r = pad(r, rec_at)
    r += w(1) + keyframe(2, 4, 0, [w(0, 5)])
    # real track: interpolation 1, one plain key and one with an embedded curve
    r += w(s['KVRealTrack'], s['pos'], 14, 0, 0, 0, 0, 0)
    r = pad(r, rec_at)
    r += w(2, 2)
    r += keyframe(0, 1, 0, [w(0) + f(3) + w(0) + w(0xFFFFFFFF)])
    r += keyframe(10, 5, 1, [w(1) + f(0) + w(1) + w(0xFFFFFFFF) + w(0) +
                             channels([('', 0, 16, [(0, 0, 0, 0, 0, 0), (1, 9, 0, 0, 0, 0)])])])
    r += w(2) + w(3, s['fn_step'], 0xFFFFFFFF, 0)
    r += w(1) + keyframe(5, 0, 0, [w(3, 0, s['fn_moment'])])
    r = pad(r, rec_at)
    return head + w(rec_at) + r
)PY";

// One fixture is described twice, once as specs for the game-data writer and once as the Python
// text above, and the two must give identical bytes. The Python side needs to know where each
// chunk starts and where each text lies, so the file is built first and searched for those
// offsets. After the byte comparison the same file goes through the real loaders, curves before
// sequences. A change to the fixture therefore has to be made in the specs, in the Python text and
// in the expectations at the end.
class SequenceChunksLayoutTest : public seqtest::SequenceWorld {};

// Turns two hex digits at a time into a byte. The bound i + 1 skips an odd last character, which
// is how the newline that print adds after the SEQN line is ignored: "0a1f" and a newline give
// 0x0a and 0x1f.
std::vector<uint8_t> SequenceLayout_Unhex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST_F(SequenceChunksLayoutTest, WriterBytesEqualThePythonTranscription) {
  gd::GameDataWriter w;
  w.SetHeader(gd::HeaderSpec{});
  gd::WriteAnimCurves(w, {{.name = "ac_one",
                           .channels = {{.name = "ch",
                                         .type = 1,
                                         .iterations = 8,
                                         .points = {{0, 0}, {1, 2, 0.5f, 0, 0, 0.25f}}}}}});
  gd::SequenceSpec s{.name = "seq_one",
                     .loopmode = 1,
                     .playbackSpeed = 30,
                     .length = 60,
                     .xorigin = 4,
                     .yorigin = 5,
                     .volume = 0.5f};
  // The writer stores 59.9999 unchanged, as the Python side does; moving it to the end at 60 is
  // the reader's work, checked further down.
  s.messageKeyframes = {
      {.frame = 59.9999f, .length = 3, .keys = {gd::MessageKey(0, {"ev_a", "ev_b"})}}};
  gd::SequenceTrackSpec group{.type = "GroupTrack", .name = "grp", .traits = 1};
  // Two tags, one linking to track 77 and one of type 1 without data. They are the count 2 in the
  // Python group row and the words that follow it.
  group.tags = {{.type = 0, .linkedTrackId = 77}, {.type = 1}};
  // No type name is given, so the writer's default has to come out as the KVAnimCurve text that
  // the Python row names.
  group.curves = {{.curve = {.channels = {{.points = {{0, 1}}}}}}};
  gd::SequenceTrackSpec graphic{.type = "GraphicTrack", .name = "spr", .creationTrack = true};
  graphic.keyframes = {{.frame = 2, .length = 4, .keys = {gd::IntKey(0, 5)}}};
  // The braces copy graphic, so its keyframes have to be filled in before this line.
  group.tracks = {graphic};
  gd::SequenceTrackSpec real{.type = "RealTrack", .name = "pos", .subType = 14, .interpolation = 2};
  gd::SequenceKeySpec curved = gd::RealKey(1, 0.0f);
  // Word 1 of a real key tells whether a curve follows. The plain key has 0 there; setting it to 1
  // makes the embedded curve below part of the key's bytes.
  curved.words[1] = gd::Word(1u);
  curved.embedded = {{.channels = {{.points = {{0, 0}, {1, 9}}}}}};
  real.keyframes = {{.frame = 0, .length = 1, .keys = {gd::RealKey(0, 3.0f)}},
                    {.frame = 10, .length = 5, .stretch = true, .keys = {curved}}};
  s.tracks = {group, real};
  // The second entry has key -1 and no name, and is written as 0xFFFFFFFF followed by text offset
  // 0.
  s.eventFunctions = {{3, "fn_step"}, {-1, ""}};
  s.momentKeyframes = {{.frame = 5, .length = 0, .keys = {gd::MomentKey(3, "fn_moment")}}};
  gd::WriteSequences(w, {s});
  std::vector<uint8_t> file = w.Build();

  // The chunks' places and the texts' places in the file.
  std::map<std::string, std::pair<uint32_t, uint32_t>> chunks;
  // The first chunk starts at byte 8, after the outer tag and size. Each chunk has a 4-byte tag
  // and a 4-byte length before its data, hence the step of 8 plus the length. The map keeps the
  // data offset and length per tag.
  for (uint32_t at = 8; at + 8 <= file.size(); at += 8 + LoadU32(file.data() + at + 4))
    chunks[std::string(reinterpret_cast<const char*>(file.data() + at), 4)] = {
        at + 8, LoadU32(file.data() + at + 4)};
  ASSERT_TRUE(chunks.count("ACRV") && chunks.count("SEQN"));
  std::string texts = "{";
  for (const char* t :
       {"ac_one", "ch", "seq_one", "ev_a", "ev_b", "KVGroupTrack", "grp", "KVAnimCurve",
        "KVGraphicTrack", "spr", "KVRealTrack", "pos", "fn_step", "fn_moment"}) {
    const size_t n = std::strlen(t);
    // The search pattern is length word, characters and closing zero, so "ch" is looked for as 02
    // 00 00 00 63 68 00 and cannot match inside a longer text.
    std::vector<uint8_t> pattern(4 + n + 1);
    StoreU32(pattern.data(), uint32_t(n));
    std::memcpy(pattern.data() + 4, t, n + 1);
    auto it = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
    ASSERT_NE(it, file.end()) << t;
    // The 4 skips the length word, because the chunks refer to a text by the offset of its first
    // character.
    texts += "\"" + std::string(t) + "\": " + std::to_string((it - file.begin()) + 4) + ", ";
  }
  texts += "\"\": 0}";
  // The start of each chunk is passed in because the records hold offsets from the start of the
  // file, and padding to 4 bytes is counted from there too.
  const std::string program = std::string(kLayoutPython) + "s = " + texts + "\nprint(acrv(" +
                              std::to_string(chunks["ACRV"].first) + ").hex())\nprint(seqn(" +
                              std::to_string(chunks["SEQN"].first) + ").hex())\n";
  int code = -1;
  const std::string out = kvtest::RunPython(program, &code);
  ASSERT_EQ(code, 0) << out;
  // The program prints two lines, ACRV first and SEQN second, and this newline parts them.
  const size_t nl = out.find('\n');
  ASSERT_NE(nl, std::string::npos) << out;
  const std::vector<uint8_t> acrv = SequenceLayout_Unhex(out.substr(0, nl));
  const std::vector<uint8_t> seqn = SequenceLayout_Unhex(out.substr(nl + 1));
  const auto bytes = [&](const char* tag) {
    auto [at, length] = chunks[tag];
    return std::vector<uint8_t>(file.begin() + at, file.begin() + at + length);
  };
  EXPECT_EQ(bytes("ACRV"), acrv);
  EXPECT_EQ(bytes("SEQN"), seqn);

  // And the reader makes of it what the fixture says.
  GameImage image;
  // The image points into file, so the vector must not be resized or freed while the loaders read.
  image.data = file.data();
  image.length = uint32_t(file.size());
  GameData_BeginPass();
  AnimCurve_Load(file.data() + chunks["ACRV"].first, chunks["ACRV"].second, image);
  Sequence_Load(file.data() + chunks["SEQN"].first, chunks["SEQN"].second, image);
  EXPECT_STREQ(GameData_FirstFault(), "");
  CSequence* seq = g_SequenceManager.GetSequence(0);
  ASSERT_NE(seq, nullptr);
  // Written as 59.9999 in a sequence of length 60.
  EXPECT_EQ(seq->messageEventKeyframes->keyframes[0]->frame, 60.0f);
  // Two entries were written, but the one without a name is not counted.
  EXPECT_EQ(seq->eventFunctionCount, 1);
  // The group's owned curve took the slot after the chunk's curve.
  EXPECT_EQ(g_AnimCurveManager.curves.count, 2);
  EXPECT_STREQ(g_AnimCurveManager.GetCurve(0)->name, "ac_one");
  // Reading reverses the track order: the group was written first and is now last, while the real
  // track is first.
  CSequenceBaseTrack* grp = seq->lastTrack;
  ASSERT_STREQ(grp->name, "grp");
  EXPECT_EQ(static_cast<TagLink*>(grp->GetTag(kTrackTagLink))->linkedTrackId, 77);
  EXPECT_TRUE(grp->firstSubTrack->isCreationTrack);
  auto* pos = static_cast<CSequenceRealTrack*>(seq->firstTrack);
  EXPECT_EQ(pos->interpolation, 2);
  EXPECT_EQ(pos->subType, 14);
}

}  // namespace
