// A fresh context made current for each test, destroyed with its sources and buffers.
#pragma once
#include <gtest/gtest.h>

#include "audio/al/al.h"
#include "audio/al/al_types.h"
#include "audio/al/alc_device.h"
#include "audio/sound_hardware.h"

namespace kvaudiotest {

class ALContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A runner started by an earlier test of this process leaves the output device open for
    // the rest of the process, and its mixing thread mixes whatever context is current: it
    // would advance this test's sources behind its back. Its mixer is held for the test.
    if (kval::ALCcontext* open = kval::alutContext(); open && open->device) {
      heldDevice_ = open->device;
      heldDevice_->StopMixer();
    }
    context_ = kval::alcCreateContext(nullptr, nullptr);
    kval::alcMakeContextCurrent(context_);
    kval::alGetError();
  }
  void TearDown() override {
    kval::alcMakeContextCurrent(nullptr);
    kval::alcDestroyContext(context_);
    if (heldDevice_) heldDevice_->StartMixer();
  }
  kval::ALuint NewSource() {
    kval::ALuint name = 0;
    kval::alGenSources(1, &name);
    return name;
  }
  kval::ALuint NewBuffer() {
    kval::ALuint name = 0;
    kval::alGenBuffers(1, &name);
    return name;
  }
  kval::ALsource* Source(kval::ALuint name) { return kval::LookupSource(context_, name); }
  kval::ALbuffer* Buffer(kval::ALuint name) { return kval::LookupBuffer(context_, name); }

  kval::ALCcontext* context_ = nullptr;
  kval::ALCdevice_struct* heldDevice_ = nullptr;
};

}  // namespace kvaudiotest
