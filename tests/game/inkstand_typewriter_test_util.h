// Shared pieces of the typewriter tests: texts laid out in a blocks font (every printable
// character one glyph, so character positions are plain), a fake clock behind
// current_time and the frame time, recording stand-ins for the audio built-ins and for
// the functions that events and the per-step hook call, and one update of an element as
// its draw makes it.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <memory>

#include "inkstand_fake_clock.h"
#include "inkstand_generator_fixture.h"
#include "run/frame_step.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"

namespace inkstand_typewriter_test {

using inkstand_test::g_nowMs;
using inkstand_test::Text;

inline std::vector<std::string> g_calls;
inline double g_soundLength = 0.5;
inline int g_soundInstances = 0;

inline std::string Number(const RValue& v) {
  if (v.Kind() == KIND_UNDEFINED) return "undefined";
  if (v.Kind() == KIND_STRING) return "\"" + Text(v) + "\"";
  if (v.Kind() == KIND_ARRAY) {
    std::string out = "[";
    for (int i = 0; i < Array_Length(v.arr); ++i)
      out += (i ? "," : "") + Number(*Array_Entry(v.arr, i));
    return out + "]";
  }
  if (v.Kind() == KIND_OBJECT) return "object";
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", RValue_ToReal(&v));
  return text;
}

inline std::string Values(int argc, RValue* args) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += (i ? "," : "") + Number(args[i]);
  return out;
}

// audio_play_sound answers instance 500, 501, ...; every instance is g_soundLength long.
inline void PlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  g_calls.push_back("play(" + Values(argc, args) + ")");
  result = 500 + g_soundInstances++;
}
inline void SoundPitch(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  g_calls.push_back("pitch(" + Values(argc, args) + ")");
}
inline void SoundLength(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = g_soundLength;
}

// A function an event or the per-step hook calls: records its self and arguments.
inline std::vector<std::pair<VXObjectBase*, std::vector<RValue>>> g_received;
inline RValue& Receiver(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  kvc::Frame frame("test_receiver", self, result);
  std::vector<RValue> values;
  for (int i = 0; i < argc; ++i) values.push_back(*args[i]);
  g_received.push_back({AsObject(self), values});
  std::string call = "receiver(";
  for (int i = 0; i < argc; ++i) call += (i ? "," : "") + Number(*args[i]);
  g_calls.push_back(call + ")");
  return result;
}

class InkstandTypewriterTest : public inkstand_test::InkstandGeneratorTest {
 protected:
  void SetUp() override {
    InkstandGeneratorTest::SetUp();
    g_calls.clear();
    g_received.clear();
    g_soundLength = 0.5;
    g_soundInstances = 0;
    g_nowMs = 1000;
    clock_ = std::make_unique<inkstand_test::FakeCurrentTime>();
    const struct {
      const char* name;
      TBuiltinRoutine routine;
    } standIns[] = {{"audio_play_sound", PlaySound},
                    {"audio_sound_pitch", SoundPitch},
                    {"audio_sound_length", SoundLength}};
    for (const auto& s : standIns) kvtest::SetBuiltin(s.name, s.routine);
    kvc::BindNames();
    DeltaTime = 16666;
    // The blocks: every printable character 6 x 10 at offset 1, advancing 8.
    std::vector<inkstand_test::TestGlyph> glyphs;
    for (int c = 33; c < 127; ++c) glyphs.push_back({c, 6, 10, 1, 0, 8});
    MakeFont("blocks", glyphs);
    other_ = kvc::NewStruct();
  }
  void TearDown() override {
    // What the receiver kept goes before the game that owns it ends.
    g_received.clear();
  }

  RValue Typed(const char* text) { return Element(text, "blocks"); }

  // One step of the typewriter as the element's draw makes it, for the object the
  // element is drawn for.
  void Update(const RValue& e) {
    const RValue method = Member(e, "__update_typewriter");
    kvc::CallMethod(AsInstance(e.obj), AsInstance(other_.obj), method, 0, nullptr);
  }
  std::vector<double> Windows(const RValue& e) { return Numbers(Member(e, "tw_window_array")); }
  double Head(const RValue& e) { return Windows(e)[size_t(Member(e, "tw_window").val)]; }
  static std::vector<double> Numbers(const RValue& array) {
    std::vector<double> out;
    if (array.Kind() != KIND_ARRAY) return out;
    for (int i = 0; i < Array_Length(array.arr); ++i)
      out.push_back(RValue_ToReal(Array_Entry(array.arr, i)));
    return out;
  }
  void SetWindows(const RValue& e, std::vector<RValue> values) {
    SetMember(e, "tw_window_array", Array(std::move(values)));
  }
  // The calls recorded since the last look.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    out.swap(g_calls);
    return out;
  }
  // Registers a typewriter event name for a function, as game code does.
  void AddEvent(const RValue& name, const RValue& function) {
    game.Call(kvl_Script_inkstand_typewriter_add_event, name, function);
  }
  RValue Receiving() { return kvc::Method(Receiver, nullptr); }
  // The asset index of one of the library's scripts.
  double ScriptIndex(const char* name) { return Builtin("asset_get_index", {name}).val; }

  RValue other_;  // what the element is drawn for

 private:
  std::unique_ptr<inkstand_test::FakeCurrentTime> clock_;
};

}  // namespace inkstand_typewriter_test
