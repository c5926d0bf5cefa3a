// The mixer: turns the playing sources of the current context into interleaved output
// frames of a device, and moves the sources on by the frames mixed.
#pragma once
#include <cstdint>

#include "audio/al/al_types.h"

namespace kval {

// Fills the buffer with frames interleaved frames in the device's format, under "ALC".
// Without a current context the buffer is left unchanged. Called on device threads.
void aluMixData(ALCdevice_struct* device, void* buffer, int frames);
// Moves every playing source on by the frames just mixed, under "ALC".
void aluAdvanceSources(ALCdevice_struct* device, int frames);

// The 9 output gains and the pitch factor of one source.
void CalcSourceParams(const ALsource* source, const ALCcontext* context,
                      const ALCdevice_struct* device, float gain, float* gains, float* pitch);

// Sets the output count, speaker order and panning table from the device's format.
void aluInitPanning(ALCdevice_struct* device);
// The angle (radians) of a panning-table position: 0 ahead, 128 right, 256 behind,
// 384 left.
float aluLUTpos2Angle(int position);
// The weight of one channel (0 left, 1 right) of a stereo source on one output.
float aluStereoSpread(int outputs, int channel, int output);

// Adds frames scratch frames (of sourceChannels interleaved channels) into the mix
// buffer out from output frame offset on, ramping each output from appliedGains to
// newGains over rampFrames frames (no ramp when rampFrames is 0).
void aluMix(int sourceChannels, const float* scratch, int outputs, float* out, float* appliedGains,
            const float* newGains, int rampFrames, int offset, int frames);

// The resampling step per output frame in 1/16384 of a source frame, clamped to 2^23.
uint32_t aluResampleStep(float pitchFactor, float pitch, int bufferFrequency, int deviceFrequency);

// A loader: resamples the source's current buffer from its position into scratch, at
// most frames frames, and returns the frames produced. The source is not changed.
using ResampleFn = int (*)(float* scratch, int frames, const ALbuffer* buffer,
                           const ALsource* source, const ALCdevice_struct* device);
int Resample_Mono8(float*, int, const ALbuffer*, const ALsource*, const ALCdevice_struct*);
int Resample_Mono16(float*, int, const ALbuffer*, const ALsource*, const ALCdevice_struct*);
int Resample_MonoFloat(float*, int, const ALbuffer*, const ALsource*, const ALCdevice_struct*);
int Resample_Stereo8(float*, int, const ALbuffer*, const ALsource*, const ALCdevice_struct*);
int Resample_Stereo16(float*, int, const ALbuffer*, const ALsource*, const ALCdevice_struct*);
int Resample_StereoFloat(float*, int, const ALbuffer*, const ALsource*, const ALCdevice_struct*);
// The loader for (channels, bytes per sample), null when there is none.
ResampleFn aluLoaderFor(int channels, int bytes);

// The clock of the mixer's start offsets (Timing_Time unless a test replaces it) and the
// time of the last block (0 before the first).
extern int64_t (*g_MixerClock)();
int64_t aluLastMixTime();
void aluSetLastMixTime(int64_t time);

}  // namespace kval
