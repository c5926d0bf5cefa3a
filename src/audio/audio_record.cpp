// Recording from the capture devices into buffers.
#include "audio/audio_record.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/al.h"
#include "audio/al/alc_device.h"
#include "audio/audio_manager.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "run/async_events.h"

using namespace kval;

namespace {

// Lists the capture devices by name, opens one per recorder and turns what it captures into
// buffers for scripts. The other calls take an index into the device list, so the list has to be
// filled before a recording can start. Starting one puts a recorder in a slot of
// g_Audio.recorders, and that slot number is the handle for stopping it. Collecting then reads the
// captured samples into a new buffer and raises the recording event with it. Recorders keep their
// own copy of the device name, so they outlive a refill of the list.
constexpr int32_t kEventAudioRecording = 73;
constexpr int32_t kRecordRate = 16000;
constexpr int32_t kCaptureBytes = 32000;

// One entry per capture device; an entry emptied by a device that went away stays as an
// empty text so that the indices of the others do not move.
std::vector<std::string> g_recordingDevices;

bool ValidDevice(int32_t device) {
  return device >= 0 && size_t(device) < g_recordingDevices.size();
}

// Stops the capture before closing the device and deletes the device last. The slot is nulled and
// not erased, because its number is the handle scripts hold for this recorder and erasing would
// shift the later ones.
void FreeRecorder(size_t slot) {
  AudioRecorder* r = g_Audio.recorders[slot];
  if (!r) return;
  if (r->device) {
    alcCaptureStop(r->device);
    alcCaptureCloseDevice(r->device);
    delete r->device;
  }
  KV_FREE(r->deviceName);
  delete r;
  g_Audio.recorders[slot] = nullptr;
}

}  // namespace

void Audio_ClearRecordingDevices() {
  g_recordingDevices.clear();
}

int32_t Audio_EnumerateRecordingDevices() {
  Audio_ClearRecordingDevices();
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  // The names lie end to end, each closed by a zero byte, with an empty name ending the list:
  // "Mic\0Line\0\0" gives two entries. A null list gives none.
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) g_recordingDevices.emplace_back(p);
  return int32_t(g_recordingDevices.size());
}

int32_t Audio_GetRecorderCount() {
  return Audio_EnumerateRecordingDevices();
}

int32_t Audio_GetRecorderInfo(int32_t device) {
  if (!ValidDevice(device)) {
    DebugConsole->Output("audio_get_recorder_info: device %d not available\n", device);
    return -1;
  }
  const std::string& name = g_recordingDevices[size_t(device)];
  if (name.empty()) {
    DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
    return -1;
  }
  // Format 4 and channels 0 are the codes the sound record's queue fields use for 16-bit signed
  // and mono, which matches the AL_FORMAT_MONO16 the device is opened with.
  const DsMapPair pairs[5] = {
      {"name", 0, name.c_str()},   {"index", double(device), nullptr},
      {"data_format", 4, nullptr}, {"sample_rate", double(kRecordRate), nullptr},
      {"channels", 0, nullptr},
  };
  return DsMap_CreateFromPairs(5, pairs);
}

AudioRecorder* Audio_GetRecorder(int32_t recorder) {
  if (recorder < 0 || size_t(recorder) >= g_Audio.recorders.size()) return nullptr;
  return g_Audio.recorders[size_t(recorder)];
}

// Matches by name and not by index, so a running recorder is still found after the list was
// refilled in another order.
AudioRecorder* Audio_FindRecorderForDevice(int32_t device) {
  if (!ValidDevice(device)) return nullptr;
  const std::string& name = g_recordingDevices[size_t(device)];
  for (AudioRecorder* r : g_Audio.recorders)
    if (r && r->deviceName && name == r->deviceName) return r;
  return nullptr;
}

int32_t Audio_StartRecording(int32_t device) {
  if (!ValidDevice(device)) {
    DebugConsole->Output("audio_start_recording: device %d out of range\n", device);
    return -1;
  }
  const std::string& name = g_recordingDevices[size_t(device)];
  if (name.empty()) {
    DebugConsole->Output("audio_start_recording: device %d not available\n", device);
    return -1;
  }
  AudioRecorder* recorder = Audio_FindRecorderForDevice(device);
  if (!recorder) {
    // The first empty slot is taken before the table grows: with slots {A, empty, C} the new
    // recorder gets 1, with {A, B} it gets 2.
    size_t slot = 0;
    while (slot < g_Audio.recorders.size() && g_Audio.recorders[slot]) ++slot;
    if (slot == g_Audio.recorders.size()) g_Audio.recorders.push_back(nullptr);
    ALCdevice* opened =
        alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, kCaptureBytes);
    Audio_CheckALError("alcCaptureOpenDevice");
    // Nothing has been allocated yet, so a failed open leaves just an empty slot, which the next
    // start reuses.
    if (!opened) {
      DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n",
                           name.c_str());
      return -1;
    }
    recorder = new AudioRecorder();
    recorder->sampleRate = kRecordRate;
    recorder->format = AL_FORMAT_MONO16;
    recorder->deviceName = VXStrDup(name.c_str());
    recorder->device = opened;
    g_Audio.recorders[slot] = recorder;
  } else if (recorder->recording) {
    DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  alcCaptureStart(recorder->device);
  Audio_CheckALError("alcCaptureStart");
  recorder->recording = 1;
  for (size_t i = 0; i < g_Audio.recorders.size(); ++i)
    if (g_Audio.recorders[i] == recorder) return int32_t(i);
  DebugConsole->Output("audio_start_recording: error finding recording device\n");
  return -1;
}

// Stopping also closes the device and frees the recorder, so the handle is dead afterwards and the
// next start opens the device anew.
int32_t Audio_StopRecording(int32_t recorder) {
  AudioRecorder* r = Audio_GetRecorder(recorder);
  if (!r || !r->recording) {
    DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n",
                         recorder);
    return -1;
  }
  FreeRecorder(size_t(recorder));
  return 0;
}

void Audio_CollectRecording(int32_t recorderIndex, AudioRecorder* recorder) {
  if (!recorder || !recorder->recording || !recorder->device) return;
  // Starts at -1 so that a query that writes nothing counts as no samples.
  ALCint samples = -1;
  alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &samples);
  if (samples <= 0 || recorder->sampleRate <= 0) return;
  // At 16000 samples a second, 1600 samples stay in the device for a later tick and 1601 are
  // taken.
  if (float(samples) / float(recorder->sampleRate) <= 0.1f) return;
  // The buffer is sized to what the device reports, and the device is asked for no
  // more than that, so the read cannot run past the block.
  const int64_t bytes = int64_t(samples) * 2;
  // The size is worked out in 64 bits because two bytes a sample can pass what the buffer's 32-bit
  // size holds.
  if (bytes > INT32_MAX) return;
  const int32_t index = Buffer_Create(int32_t(bytes), buffer_fast, 0);
  IBuffer* b = Buffer_Get(index);
  if (!b) return;
  // The device answers how many it delivered; the used part covers those only.
  const int64_t read = int64_t(recorder->device->CaptureSamples(b->data, samples)) * 2;
  // A negative answer counts as nothing and a too large one as the full request. If 2000 samples
  // were asked for and 1900 came, the used size is 3800 bytes.
  const int64_t used = read < bytes ? (read > 0 ? read : 0) : bytes;
  b->usedSize = int32_t(used < b->size ? used : b->size);
  const DsMapPair pairs[3] = {
      {"buffer_id", double(index), nullptr},
      {"channel_index", double(recorderIndex), nullptr},
      {"data_len", double(bytes), nullptr},
  };
  CreateAsyncEventWithDSMapAndBuffer(DsMap_CreateFromPairs(3, pairs), index, kEventAudioRecording);
}

void Audio_FreeRecorders() {
  for (size_t i = 0; i < g_Audio.recorders.size(); ++i) FreeRecorder(i);
  g_Audio.recorders.clear();
}
