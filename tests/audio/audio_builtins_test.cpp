// The audio built-ins: every name with its argument count, the results under "-noaudio"
// and without the audio system, the retired music built-ins, the multimedia command, the
// system-status event and the overlay flag word.
#include "audio/audio_builtins.h"
#include "audio/audio_debug_overlay.h"
#include "audio/audio_manager_fixture.h"
#include "audio/audio_module.h"
#include "audio/audio_record.h"
#include "audio/ogg_audio.h"
#include "audio/ogg_sync_thread.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "run/async_events.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"

using namespace kvaudiotest;
using namespace kval;
using kvtest::CallBuiltin;
using kvtest::Num;
using kvtest::Str;

namespace {

// One expected registry entry. The count is compared with the registered one and also sizes the
// argument list when the routine is called.
struct Registered {
  const char* name;
  int count;
};

// Every audio built-in with the argument count scripts call it with.
const Registered kAll[] = {
    {"audio_emitter_create", 0},
    {"audio_emitter_free", 1},
    {"audio_emitter_exists", 1},
    {"audio_emitter_position", 4},
    {"audio_emitter_velocity", 4},
    {"audio_emitter_gain", 2},
    {"audio_emitter_pitch", 2},
    {"audio_emitter_falloff", 4},
    {"audio_emitter_get_gain", 1},
    {"audio_emitter_get_pitch", 1},
    {"audio_emitter_get_x", 1},
    {"audio_emitter_get_y", 1},
    {"audio_emitter_get_z", 1},
    {"audio_emitter_get_vx", 1},
    {"audio_emitter_get_vy", 1},
    {"audio_emitter_get_vz", 1},
    {"audio_emitter_get_listener_mask", 1},
    {"audio_emitter_set_listener_mask", 2},
    {"audio_listener_position", 3},
    {"audio_listener_velocity", 3},
    {"audio_listener_orientation", 6},
    {"audio_listener_set_position", 4},
    {"audio_listener_set_velocity", 4},
    {"audio_listener_set_orientation", 7},
    {"audio_listener_get_data", 1},
    {"audio_get_listener_count", 0},
    {"audio_get_listener_info", 1},
    {"audio_get_listener_mask", 0},
    {"audio_set_listener_mask", 1},
    {"audio_master_gain", 1},
    {"audio_set_master_gain", 2},
    {"audio_get_master_gain", 1},
    {"audio_sound_get_listener_mask", 1},
    {"audio_sound_set_listener_mask", 2},
    {"audio_falloff_set_model", 1},
    {"audio_play_sound", 3},
    {"audio_play_sound_on", 4},
    {"audio_play_sound_at", 9},
    {"audio_stop_sound", 1},
    {"audio_pause_sound", 1},
    {"audio_resume_sound", 1},
    {"audio_stop_all", 0},
    {"audio_pause_all", 0},
    {"audio_resume_all", 0},
    {"audio_is_playing", 1},
    {"audio_is_paused", 1},
    {"audio_exists", 1},
    {"audio_sound_is_playable", 1},
    {"audio_get_type", 1},
    {"audio_get_name", 1},
    {"audio_system", 0},
    {"audio_system_is_available", 0},
    {"audio_channel_num", 1},
    {"audio_sound_gain", 3},
    {"audio_sound_pitch", 2},
    {"audio_sound_get_gain", 1},
    {"audio_sound_get_pitch", 1},
    {"audio_sound_length", 1},
    {"audio_sound_set_track_position", 2},
    {"audio_sound_get_track_position", 1},
    {"audio_debug", 1},
    {"audio_group_load", 1},
    {"audio_group_unload", 1},
    {"audio_group_is_loaded", 1},
    {"audio_group_load_progress", 1},
    {"audio_group_name", 1},
    {"audio_group_stop_all", 1},
    {"audio_group_set_gain", 3},
    {"audio_create_buffer_sound", 6},
    {"audio_free_buffer_sound", 1},
    {"audio_create_play_queue", 3},
    {"audio_free_play_queue", 1},
    {"audio_queue_sound", 4},
    {"audio_create_stream", 1},
    {"audio_destroy_stream", 1},
    {"audio_get_recorder_count", 0},
    {"audio_get_recorder_info", 1},
    {"audio_start_recording", 1},
    {"audio_stop_recording", 1},
    {"audio_create_sync_group", 1},
    {"audio_destroy_sync_group", 1},
    {"audio_play_in_sync_group", 2},
    {"audio_start_sync_group", 1},
    {"audio_stop_sync_group", 1},
    {"audio_pause_sync_group", 1},
    {"audio_resume_sync_group", 1},
    {"audio_sync_group_is_playing", 1},
    {"audio_sync_group_get_track_pos", 1},
    {"audio_sync_group_debug", 1},
    {"audio_play_music", 2},
    {"audio_stop_music", 0},
    {"audio_pause_music", 0},
    {"audio_resume_music", 0},
    {"audio_music_gain", 2},
    {"audio_music_is_playing", 0},
    {"MCI_command", 1},
};

// Calls the routine with a preset result, as compiled code does.
RValue CallPreset(const char* name, std::vector<RValue> args, RValue preset) {
  // Non-fatal checks are used because a fatal gtest assertion may only appear in a function
  // returning void. A failed lookup is therefore reported and the code goes on, which is why the
  // record is tested for null before its routine is called.
  int index = -1;
  EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
  BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
  // The routine writes its answer into preset, so a body that returns without answering leaves the
  // caller's value in place. That is how the tests tell "answered 0" from "did not answer".
  if (record) record->routine(preset, nullptr, nullptr, int(args.size()), args.data());
  return preset;
}

// Extends the audio manager fixture with the process-wide state these tests touch: the function
// registry, the async request list, the overlay flags and the recorders.
class AudioBuiltinTest : public AudioManagerTest {
 protected:
  void SetUp() override {
    AudioManagerTest::SetUp();
    kvtest::EnsureBuiltins("audio_play_sound", Audio_RegisterFunctions);
    // The status event test counts every entry of the async list, so a request left by an earlier
    // test would spoil its count of one.
    Async_FreeAll();
    // The debug switches overwrite the whole flag word, so it is kept here and put back in
    // TearDown.
    savedFlags_ = g_DebugOverlayFlags;
  }
  void TearDown() override {
    g_DebugOverlayFlags = savedFlags_;
    Audio_FreeRecorders();
    Async_FreeAll();
    AudioManagerTest::TearDown();
    Buffer_FreeAll();
  }
  uint32_t savedFlags_ = 0;
};

// Works in two passes over the same table: the first reads only the registry, the second calls
// each routine. A name missing from the registry ends the test before anything is called.
TEST_F(AudioBuiltinTest, EveryNameIsRegisteredOnceWithItsCountAndCallable) {
  for (const Registered& r : kAll) {
    SCOPED_TRACE(r.name);
    int index = -1;
    // Fatal, because the record found through this index is dereferenced just below.
    ASSERT_TRUE(Code_Function_Find(r.name, &index));
    const BuiltinFunctionRecord* record = Code_Function_GetRecord(index);
    EXPECT_EQ(record->argumentCount, r.count);
    // A lookup by name yields a single index and cannot reveal a second entry with the same name,
    // so the whole registry is scanned and the matches counted.
    int copies = 0;
    for (int i = 0; i < Code_Function_GetCount(); ++i)
      copies += std::string(Code_Function_GetRecord(i)->name) == r.name;
    EXPECT_EQ(copies, 1);
  }
  // With ids that name nothing, every body answers without crashing; the ones whose bad
  // arguments are runtime errors say so.
  for (const Registered& r : kAll) {
    SCOPED_TRACE(r.name);
    // Entries with a count of 0 get an empty list here; the others get -7 in each position.
    std::vector<RValue> args(size_t(r.count), RValue(-7.0));
    // These two are given text as their first argument instead of a number. Both have a count of
    // 1, so args[0] exists.
    if (std::string(r.name) == "audio_create_stream" || std::string(r.name) == "MCI_command")
      args[0] = RValue("nothing here");
    // The error text is empty when the call raised nothing, so the comparison below works both
    // ways: an unexpected error fails, and so does a missing one from the two names that must
    // raise.
    const std::string error = kvtest::ErrorOf([&] { CallBuiltin(r.name, args); });
    const bool raises = std::string(r.name) == "audio_create_buffer_sound" ||
                        std::string(r.name) == "audio_create_play_queue";
    EXPECT_EQ(!error.empty(), raises) << error;
  }
}

// Each routine is called with 77 already in its result. A 77 afterwards means the body left the
// result alone; another value means it answered even with audio switched off. For example,
// audio_exists keeps 77 while audio_stop_recording replaces it with -1.
TEST_F(AudioBuiltinTest, UnderNoAudioOnlyTheAlwaysBuiltinsAnswer) {
  g_AudioEnabled = false;
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double expect;  // 77: the preset stays
  } cases[] = {
      {"audio_play_sound", {RValue(0), RValue(1), RValue(0)}, 77},
      {"audio_exists", {RValue(0)}, 77},
      {"audio_system", {}, 77},
      {"audio_system_is_available", {}, 1},
      {"audio_sound_is_playable", {RValue(0)}, 0},
      {"audio_stop_recording", {RValue(0)}, -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Num(CallPreset(c.name, c.args, RValue(77.0))), c.expect);
  }
  // Checked outside the table because its answer is text, while the table compares numbers.
  EXPECT_EQ(Str(CallPreset("MCI_command", {RValue("play cdaudio")}, RValue(77.0))), "");
  // The flag is global and must be on again for later tests. The checks above are non-fatal, so a
  // mismatch does not skip this line.
  g_AudioEnabled = true;
}

TEST_F(AudioBuiltinTest, TheSystemAndSyncGroupAnswersFollowTheirArguments) {
  EXPECT_EQ(Num(CallBuiltin("audio_system", {})), 1);
  // The hook is shared by the whole process, so the old pointer is kept and put back before the
  // sync group checks.
  bool (*saved)() = g_GameDataHooks.AudioSystemEnabled;
  g_GameDataHooks.AudioSystemEnabled = [] { return false; };
  EXPECT_EQ(Num(CallBuiltin("audio_system", {})), 0) << "the game's options leave it off";
  g_GameDataHooks.AudioSystemEnabled = saved;

  // The loop argument is not a plain nonzero test: 0.9 must give a group with loop 0, and 1.0 one
  // with loop 1.
  const int32_t plain = int32_t(Num(CallBuiltin("audio_create_sync_group", {RValue(0.9)})));
  const int32_t looping = int32_t(Num(CallBuiltin("audio_create_sync_group", {RValue(1.0)})));
  ASSERT_NE(g_OggAudio.Group(plain), nullptr);
  ASSERT_NE(g_OggAudio.Group(looping), nullptr);
  EXPECT_EQ(g_OggAudio.Group(plain)->loop, 0);
  EXPECT_EQ(g_OggAudio.Group(looping)->loop, 1);
  CallBuiltin("audio_destroy_sync_group", {RValue(plain)});
  CallBuiltin("audio_destroy_sync_group", {RValue(looping)});

  // The console text is compared as a whole further down, so anything written earlier in the test
  // has to go first.
  console_.text.clear();
  // The two retired built-ins differ in their result: the query overwrites the preset with 0,
  // while the play call leaves 77 standing. Both still write their line to the console, in call
  // order.
  EXPECT_EQ(Num(CallPreset("audio_music_is_playing", {}, RValue(77.0))), 0);
  EXPECT_EQ(Num(CallPreset("audio_play_music", {RValue(1), RValue(1)}, RValue(77.0))), 77);
  EXPECT_EQ(console_.text,
            "audio_music_is_playing :: deprecated function\n"
            "audio_play_music :: deprecated function\n");
}

TEST_F(AudioBuiltinTest, TheStatusEventIsPostedWhateverTheSwitchesSay) {
  Audio_RegisterModule();
  // The event is posted through the runner's slot rather than by a direct call, so this also
  // proves that registering the module fills the slot. The check is fatal because the slot is
  // called next.
  ASSERT_EQ(g_RunnerSlots.Audio_PostSystemStatus, &Audio_PostSystemStatus);
  g_AudioEnabled = false;
  g_RunnerSlots.Audio_PostSystemStatus();
  // Switched back on before the loop, whose fatal checks could leave the test early and carry the
  // disabled flag into later tests. The completion therefore runs with audio enabled; only the
  // posting happens with it off.
  g_AudioEnabled = true;
  int posted = 0;
  for (HTTP_REQ_CONTEXT* c = AsyncRequestList; c; c = c->next) {
    int32_t map = -1;
    // The test runs the completion itself. It returns 75 and hands over the index of the event's
    // map through the last argument; map starts at -1 so that an index left unwritten is not
    // mistaken for map 0.
    ASSERT_EQ(c->completion(c, c->userData, &map), 75);
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    RValue type("event_type"), status("status");
    EXPECT_EQ(Str(m->FindNode(&type)->value), "audio_system_status");
    EXPECT_EQ(Str(m->FindNode(&status)->value), "available");
    ++posted;
  }
  EXPECT_EQ(posted, 1);
}

TEST_F(AudioBuiltinTest, TheDebugSwitchesReplaceTheWholeOverlayWord) {
  // Starts with two unrelated bits set. The word must then be exactly 16, so the call has to
  // assign the value, not merely add its own bit.
  g_DebugOverlayFlags = kDebugOverlayShown | 1;  // what show_debug_overlay and the header set
  CallBuiltin("audio_debug", {RValue(1.0)});
  EXPECT_EQ(g_DebugOverlayFlags, 16u);
  // Sets another bit beside 16, so that switching off must clear the whole word; removing only 16
  // would leave this one behind.
  g_DebugOverlayFlags |= kDebugOverlayShown;
  CallBuiltin("audio_debug", {RValue(0.0)});
  EXPECT_EQ(g_DebugOverlayFlags, 0u);
  CallBuiltin("audio_sync_group_debug", {RValue(2)});
  EXPECT_EQ(g_DebugOverlayFlags, 32u);
  // A negative argument switches the display off, so the test is not simply for nonzero: 2 gives
  // 32 and -1 gives 0.
  CallBuiltin("audio_sync_group_debug", {RValue(-1)});
  EXPECT_EQ(g_DebugOverlayFlags, 0u);
}

}  // namespace
