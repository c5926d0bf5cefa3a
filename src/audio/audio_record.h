// Recording from the machine's capture devices. The device list is filled only by
// audio_get_recorder_count; a recorder is one opened device, and every audio tick moves
// what it has captured (once more than a tenth of a second) into a new buffer handed
// to the scripts with the recording event.
#pragma once
#include <cstdint>

namespace kval {
struct ALCdevice_struct;
}

struct AudioRecorder {
  int32_t sampleRate = 16000;
  int32_t format = 0;          // the AL format, 16-bit mono
  char* deviceName = nullptr;  // owned copy
  uint8_t recording = 0;
  kval::ALCdevice_struct* device = nullptr;  // owned: closed and deleted with the recorder
};

// Empties the list and refills it from the capture-device names; the count.
int32_t Audio_EnumerateRecordingDevices();
void Audio_ClearRecordingDevices();
int32_t Audio_GetRecorderCount();
// A new ds_map describing the device, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
AudioRecorder* Audio_GetRecorder(int32_t recorder);
AudioRecorder* Audio_FindRecorderForDevice(int32_t device);
// The tick's collecting step for one recording recorder.
void Audio_CollectRecording(int32_t recorderIndex, AudioRecorder* recorder);
// Stops and frees every recorder (shutdown).
void Audio_FreeRecorders();
