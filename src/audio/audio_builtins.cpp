// The audio manager's script built-ins. Every body reads its arguments by position:
// indices, ids, flags, masks, counts and milliseconds as 32-bit integers; positions,
// distances, gains and priorities as doubles (narrowed to float where the operation
// keeps floats). Under "-noaudio" a body returns at once and leaves the result as the
// caller prepared it, except the few marked as always answering.
#include "audio/audio_builtins.h"

#include "audio/audio_buffer_sound.h"
#include "audio/audio_debug_overlay.h"
#include "audio/audio_group.h"
#include "audio/audio_manager.h"
#include "audio/audio_record.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "run/async_events.h"
#include "vm/function_registry.h"

namespace {

// Binds the names that scripts call to the audio operations, through constant tables of name,
// routine and argument count. A routine reads its arguments with I, D, F or VXGetString, calls one
// operation and, where there is an answer, stores it in the result. The macro that builds a row
// settles what happens with audio off: AUDIO returns before reading anything, ALWAYS runs
// regardless, and RETIRED only writes a console line. Audio_RegisterFunctions hands the tables to
// the function registry, while Audio_PostSystemStatus stands apart and posts an event to the
// script.
constexpr int32_t kEventSystem = 75;

int32_t I(RValue* args, int i) {
  return VXGetInt32(args, i);
}
double D(RValue* args, int i) {
  return VXGetReal(args, i);
}
// Read as a double and then narrowed, so a value such as 0.1 reaches the operation with float
// precision only.
float F(RValue* args, int i) {
  return float(VXGetReal(args, i));
}
// Ids, flags, counts and masks all leave as doubles, which hold every 32-bit integer exactly.
void Num(RValue& result, double value) {
  result = RValue(value);
}

// The routines ignore the argument count they are called with, so a body may only index below its
// own count: a row with a count of 4 reads args 0 to 3. Raise the count together with the highest
// index used.
struct AudioBuiltin {
  const char* name;
  TBuiltinRoutine routine;
  int count;
};

// A body that does nothing under "-noaudio"; `result` and `args` are in scope.
#define AUDIO(name, count, body)                                        \
  AudioBuiltin {                                                        \
    name,                                                               \
        [](RValue& result, CInstance*, CInstance*, int, RValue* args) { \
          (void)result;                                                 \
          (void)args;                                                   \
          if (AudioOff()) return;                                       \
          body;                                                         \
        },                                                              \
        count                                                           \
  }
// A body that answers whatever the switches say.
#define ALWAYS(name, count, body)                                       \
  AudioBuiltin {                                                        \
    name,                                                               \
        [](RValue& result, CInstance*, CInstance*, int, RValue* args) { \
          (void)result;                                                 \
          (void)args;                                                   \
          body;                                                         \
        },                                                              \
        count                                                           \
  }
// The retired music built-ins: a line on the debug console and nothing else.
#define RETIRED(name, count)                                      \
  AudioBuiltin {                                                  \
    name,                                                         \
        [](RValue&, CInstance*, CInstance*, int, RValue*) {       \
          DebugConsole->Output(name " :: deprecated function\n"); \
        },                                                        \
        count                                                     \
  }

// One coordinate of an emitter's position or velocity.
template <void (*Get)(int32_t, float*), int Axis>
void EmitterComponent(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Written out because this routine is not built by the AUDIO macro; without it the six component
  // getters would still run under "-noaudio".
  if (AudioOff()) return;
  float v[3];
  // The getter delivers the whole vector and Axis picks one number of it: 0 for x, 1 for y, 2 for
  // z. Both are template arguments, so each built-in is a plain function of its own with the
  // common signature.
  Get(I(args, 0), v);
  Num(result, v[Axis]);
}

// A body is one macro argument, so its commas must stand inside parentheses. The commas in the
// template arguments of EmitterComponent would split it, which is why those six rows are plain
// initialisers. Setters store nothing in the result, so the caller's prepared value stands. Masks
// are read as signed integers and cast, so -1 becomes 0xFFFFFFFF, with all 32 bits set.
const AudioBuiltin kEmitters[] = {
    AUDIO("audio_emitter_create", 0, Num(result, Audio_CreateEmitter())),
    AUDIO("audio_emitter_free", 1, Audio_StopEmitterSounds(I(args, 0))),
    AUDIO("audio_emitter_exists", 1, Num(result, Audio_EmitterExists(I(args, 0)))),
    AUDIO("audio_emitter_position", 4,
          Audio_SetEmitterPosition(I(args, 0), F(args, 1), F(args, 2), F(args, 3))),
    AUDIO("audio_emitter_velocity", 4,
          Audio_SetEmitterVelocity(I(args, 0), F(args, 1), F(args, 2), F(args, 3))),
    AUDIO("audio_emitter_gain", 2, Audio_SetEmitterGain(I(args, 0), F(args, 1))),
    AUDIO("audio_emitter_pitch", 2, Audio_SetEmitterPitch(I(args, 0), F(args, 1))),
    AUDIO("audio_emitter_falloff", 4,
          Audio_SetEmitterFalloff(I(args, 0), F(args, 1), F(args, 2), F(args, 3))),
    AUDIO("audio_emitter_get_gain", 1, Num(result, Audio_GetEmitterGain(I(args, 0)))),
    AUDIO("audio_emitter_get_pitch", 1, Num(result, Audio_GetEmitterPitch(I(args, 0)))),
    {"audio_emitter_get_x", EmitterComponent<Audio_GetEmitterPosition, 0>, 1},
    {"audio_emitter_get_y", EmitterComponent<Audio_GetEmitterPosition, 1>, 1},
    {"audio_emitter_get_z", EmitterComponent<Audio_GetEmitterPosition, 2>, 1},
    {"audio_emitter_get_vx", EmitterComponent<Audio_GetEmitterVelocity, 0>, 1},
    {"audio_emitter_get_vy", EmitterComponent<Audio_GetEmitterVelocity, 1>, 1},
    {"audio_emitter_get_vz", EmitterComponent<Audio_GetEmitterVelocity, 2>, 1},
    AUDIO("audio_emitter_get_listener_mask", 1,
          Num(result, Audio_GetEmitterListenerMask(I(args, 0)))),
    AUDIO("audio_emitter_set_listener_mask", 2,
          Audio_SetEmitterListenerMask(I(args, 0), uint32_t(I(args, 1)))),
};

// Several operations appear twice. The form without an index acts on listener 0 and reads its
// values from argument 0; the form with an index takes the listener first, which moves each value
// up by one. audio_listener_position thus has 3 arguments and audio_listener_set_position 4, both
// ending in Audio_SetListenerPosition. The master gain pair works the same way, so a change to one
// form usually belongs in the other too.
const AudioBuiltin kListener[] = {
    AUDIO("audio_listener_position", 3,
          Audio_SetListenerPosition(0, F(args, 0), F(args, 1), F(args, 2))),
    AUDIO("audio_listener_velocity", 3,
          Audio_SetListenerVelocity(0, F(args, 0), F(args, 1), F(args, 2))),
    AUDIO("audio_listener_orientation", 6,
          Audio_SetListenerOrientation(0, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                       F(args, 4), F(args, 5))),
    AUDIO("audio_listener_set_position", 4,
          Audio_SetListenerPosition(I(args, 0), F(args, 1), F(args, 2), F(args, 3))),
    AUDIO("audio_listener_set_velocity", 4,
          Audio_SetListenerVelocity(I(args, 0), F(args, 1), F(args, 2), F(args, 3))),
    AUDIO("audio_listener_set_orientation", 7,
          Audio_SetListenerOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                       F(args, 5), F(args, 6))),
    AUDIO("audio_listener_get_data", 1, Num(result, Audio_GetListenerData(I(args, 0)))),
    AUDIO("audio_get_listener_count", 0, Num(result, Audio_GetListenerCount())),
    AUDIO("audio_get_listener_info", 1, Num(result, Audio_GetListenerInfo(I(args, 0)))),
    AUDIO("audio_get_listener_mask", 0, Num(result, Audio_GetDefaultListenerMask())),
    AUDIO("audio_set_listener_mask", 1, Audio_SetDefaultListenerMask(uint32_t(I(args, 0)))),
    AUDIO("audio_master_gain", 1, Audio_SetMasterGain(0, F(args, 0))),
    AUDIO("audio_set_master_gain", 2, Audio_SetMasterGain(I(args, 0), F(args, 1))),
    AUDIO("audio_get_master_gain", 1, Num(result, Audio_GetMasterGain(I(args, 0)))),
    AUDIO("audio_sound_get_listener_mask", 1, Num(result, Audio_GetSoundListenerMask(I(args, 0)))),
    AUDIO("audio_sound_set_listener_mask", 2,
          Audio_SetSoundListenerMask(I(args, 0), uint32_t(I(args, 1)))),
    AUDIO("audio_falloff_set_model", 1, Audio_SetFalloffModel(I(args, 0))),
};

// The reader letter has to follow the position, and the order differs between the play calls:
// audio_play_sound takes its double second, audio_play_sound_on takes it fourth, and
// audio_play_sound_at has integers at 0 and 7 with doubles elsewhere. audio_exists and
// audio_sound_is_playable ask the same question, but only the second answers with audio off.
// Likewise audio_system reports the manager's state, while audio_system_is_available gives 1 in
// either case. audio_debug switches on from 1.0 upwards, so 0.5 counts as off.
const AudioBuiltin kPlaying[] = {
    AUDIO("audio_play_sound", 3,
          Num(result, Audio_PlaySoundPlain(I(args, 0), D(args, 1), I(args, 2)))),
    AUDIO("audio_play_sound_on", 4,
          Num(result, Audio_PlaySound(I(args, 0), I(args, 1), I(args, 2), D(args, 3)))),
    AUDIO("audio_play_sound_at", 9,
          Num(result, Audio_PlaySoundAt(I(args, 0), D(args, 1), D(args, 2), D(args, 3), D(args, 4),
                                        D(args, 5), D(args, 6), I(args, 7), D(args, 8)))),
    AUDIO("audio_stop_sound", 1, Audio_StopSound(I(args, 0))),
    AUDIO("audio_pause_sound", 1, Audio_PauseSound(I(args, 0))),
    AUDIO("audio_resume_sound", 1, Audio_ResumeSound(I(args, 0))),
    AUDIO("audio_stop_all", 0, Audio_StopAll(false)),
    AUDIO("audio_pause_all", 0, Audio_PauseAll()),
    AUDIO("audio_resume_all", 0, Audio_ResumeAll()),
    AUDIO("audio_is_playing", 1, Num(result, Audio_IsPlaying(I(args, 0)))),
    AUDIO("audio_is_paused", 1, Num(result, Audio_IsPaused(I(args, 0)))),
    AUDIO("audio_exists", 1, Num(result, Audio_SoundExists(I(args, 0)))),
    ALWAYS("audio_sound_is_playable", 1, Num(result, Audio_SoundExists(I(args, 0)))),
    AUDIO("audio_get_type", 1, Num(result, Audio_GetType(I(args, 0)))),
    AUDIO("audio_get_name", 1, result = Audio_GetName(I(args, 0))),
    AUDIO("audio_system", 0, Num(result, Audio_IsSystemEnabled() ? 1 : 0)),
    ALWAYS("audio_system_is_available", 0, Num(result, 1)),
    AUDIO("audio_channel_num", 1, Audio_SetChannelCount(I(args, 0))),
    AUDIO("audio_sound_gain", 3, Audio_SetGain(I(args, 0), F(args, 1), I(args, 2))),
    AUDIO("audio_sound_pitch", 2, Audio_SetPitch(I(args, 0), F(args, 1))),
    AUDIO("audio_sound_get_gain", 1, Num(result, Audio_GetGain(I(args, 0)))),
    AUDIO("audio_sound_get_pitch", 1, Num(result, Audio_GetPitch(I(args, 0)))),
    AUDIO("audio_sound_length", 1, Num(result, Audio_GetSoundLength(I(args, 0)))),
    AUDIO("audio_sound_set_track_position", 2, Audio_SetTrackPos(I(args, 0), F(args, 1))),
    AUDIO("audio_sound_get_track_position", 1, Num(result, Audio_GetTrackPos(I(args, 0)))),
    AUDIO("audio_debug", 1, Audio_SetDebug(D(args, 0) >= 1.0)),
};

// Nearly every row here obeys the audio switch; audio_stop_recording is the exception and reaches
// its operation even with audio off. Names are stored straight into the result as text, not
// through Num. audio_create_sync_group reads its flag as a double and takes 1.0 or more as true,
// so 0.9 is false. The order of arguments is that of the C++ function in each row, so changing a
// signature there means changing the row here.
const AudioBuiltin kRuntimeSounds[] = {
    AUDIO("audio_group_load", 1, Num(result, g_AudioGroups.Load(I(args, 0)))),
    AUDIO("audio_group_unload", 1, Num(result, g_AudioGroups.Unload(I(args, 0)))),
    AUDIO("audio_group_is_loaded", 1, Num(result, g_AudioGroups.IsLoaded(I(args, 0)))),
    AUDIO("audio_group_load_progress", 1, Num(result, g_AudioGroups.GetProgress(I(args, 0)))),
    AUDIO("audio_group_name", 1, result = g_AudioGroups.GetName(I(args, 0))),
    AUDIO("audio_group_stop_all", 1, Audio_StopGroupSounds(I(args, 0))),
    AUDIO("audio_group_set_gain", 3, Audio_SetGroupGain(I(args, 0), F(args, 1), I(args, 2))),
    AUDIO("audio_create_buffer_sound", 6,
          Num(result, Audio_CreateBufferSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3),
                                              I(args, 4), I(args, 5)))),
    AUDIO("audio_free_buffer_sound", 1, Num(result, Audio_FreeBufferSound(I(args, 0)))),
    AUDIO("audio_create_play_queue", 3,
          Num(result, Audio_CreatePlayQueue(I(args, 0), I(args, 1), I(args, 2)))),
    AUDIO("audio_free_play_queue", 1, Num(result, Audio_FreePlayQueue(I(args, 0)))),
    AUDIO("audio_queue_sound", 4,
          Num(result, Audio_QueueSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3)))),
    AUDIO("audio_create_stream", 1, Num(result, Audio_CreateStream(VXGetString(args, 0)))),
    AUDIO("audio_destroy_stream", 1, Num(result, Audio_DestroyStream(I(args, 0)))),
    AUDIO("audio_get_recorder_count", 0, Num(result, Audio_GetRecorderCount())),
    AUDIO("audio_get_recorder_info", 1, Num(result, Audio_GetRecorderInfo(I(args, 0)))),
    AUDIO("audio_start_recording", 1, Num(result, Audio_StartRecording(I(args, 0)))),
    ALWAYS("audio_stop_recording", 1, Num(result, Audio_StopRecording(I(args, 0)))),
    AUDIO("audio_create_sync_group", 1, Num(result, Audio_CreateSyncGroup(D(args, 0) >= 1.0))),
    AUDIO("audio_destroy_sync_group", 1, Audio_DestroySyncGroup(I(args, 0))),
    AUDIO("audio_play_in_sync_group", 2,
          Num(result, Audio_PlaySoundInSyncGroup(I(args, 0), I(args, 1)))),
    AUDIO("audio_start_sync_group", 1, Audio_StartSyncGroup(I(args, 0))),
    AUDIO("audio_stop_sync_group", 1, Audio_StopSyncGroup(I(args, 0))),
    AUDIO("audio_pause_sync_group", 1, Audio_PauseSyncGroup(I(args, 0))),
    AUDIO("audio_resume_sync_group", 1, Audio_ResumeSyncGroup(I(args, 0))),
    AUDIO("audio_sync_group_is_playing", 1, Num(result, Audio_IsSyncGroupPlaying(I(args, 0)))),
    AUDIO("audio_sync_group_get_track_pos", 1, Num(result, Audio_GetSyncGroupTrackPos(I(args, 0)))),
    AUDIO("audio_sync_group_debug", 1, Audio_SetSyncGroupDebug(I(args, 0))),
};

// The names stay registered, so a script that uses them still finds a function with the expected
// argument count. RETIRED leaves the result untouched, and so audio_music_is_playing, which has to
// give a number, is written out by hand.
const AudioBuiltin kRetired[] = {
    RETIRED("audio_play_music", 2),
    RETIRED("audio_stop_music", 0),
    RETIRED("audio_pause_music", 0),
    RETIRED("audio_resume_music", 0),
    RETIRED("audio_music_gain", 2),
    AudioBuiltin{"audio_music_is_playing",
                 [](RValue& result, CInstance*, CInstance*, int, RValue*) {
                   // RETIRED joins the name and this text at compile time; this row repeats the
                   // wording, so the two should be changed together.
                   DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
                   // Answers 0, not playing, whatever the audio switch says.
                   Num(result, 0);
                 },
                 0},
};

// This platform has no multimedia command interface: every command answers an empty
// text. The argument is still read as text, as the command would be.
const AudioBuiltin kMci[] = {
    ALWAYS("MCI_command", 1, (void)VXGetString(args, 0); result = ""),
};

// N is deduced from the table itself, so a new row is registered with no separate count to keep in
// step. The parameter is a reference to an array; a plain pointer would not match it.
template <size_t N>
void AddAll(const AudioBuiltin (&table)[N]) {
  // The tables last as long as the program, so the name pointers passed on stay valid after this
  // returns.
  for (const AudioBuiltin& b : table) Function_Add(b.name, b.routine, b.count);
}

}  // namespace

// A table that is not listed here still compiles, but its names never reach the registry. No name
// occurs in two tables, so the order of the calls does not decide which routine a name gets.
void Audio_RegisterFunctions() {
  AddAll(kEmitters);
  AddAll(kListener);
  AddAll(kPlaying);
  AddAll(kRuntimeSounds);
  AddAll(kRetired);
  AddAll(kMci);
}

// Does not look at the audio switch: each call posts the event with the same fixed status text.
// These pairs carry text in the third field and leave the number at 0, the reverse of the playback
// event, whose pairs carry numbers and a null text.
void Audio_PostSystemStatus() {
  const DsMapPair pairs[2] = {
      {"event_type", 0, "audio_system_status"},
      {"status", 0, "available"},
  };
  // The 2 must match the length of the array above, since a pointer to its pairs carries no
  // length.
  CreateAsyncEventWithDSMap(DsMap_CreateFromPairs(2, pairs), kEventSystem);
}
