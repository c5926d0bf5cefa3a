// A fresh context made current for each test, destroyed with its sources and buffers.
#pragma once
#include <gtest/gtest.h>

#include "audio/al/al.h"
#include "audio/al/al_types.h"

namespace kvaudiotest {

class ALContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = kval::alcCreateContext(nullptr, nullptr);
    kval::alcMakeContextCurrent(context_);
    kval::alGetError();
  }
  void TearDown() override {
    kval::alcMakeContextCurrent(nullptr);
    kval::alcDestroyContext(context_);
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
};

}  // namespace kvaudiotest
