/*
 * Builds a one-room game data file from the library and the test's own functions, then starts the
 * runner on it. The constructor fills the table of compiled functions, and Start writes the
 * matching entries to the file; afterwards tests read captured output and globals.
 */
#include "support/inkstand_fixture.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"
#include "game/inkstand/inkstand_code.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "run/runner_slots.h"
#include "support/library_modules.h"
#include "support/output_capture.h"
#include "support/runner_harness.h"
#include "vm/gc_hooks.h"
#include "vm/variable_registry.h"

namespace kvtest {

struct InkstandGame::Capture : OutputCapture {};

InkstandGame::InkstandGame(std::vector<InkstandTestCode> own, gamedata::InkstandOptions options)
    : own_(std::move(own)), options_(std::move(options)) {
  // Library rows come first, then the test's. The rows point into the name strings of own_, so
  // own_ must not change afterwards.
  table_ = {INKSTAND_CODE(KV_COMPILED_ROW)};
  for (const InkstandTestCode& c : own_) table_.push_back({c.name.c_str(), c.function, nullptr});
}

InkstandGame::~InkstandGame() {
  // The runner goes first, while the capture and modules it uses still exist; default member
  // destruction would end the modules first.
  harness_.reset();
  capture_.reset();
  modules_.reset();
}

bool InkstandGame::Start() {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "inkstand_fixture";
  header.roomOrder = {0};
  w.SetHeader(header);
  gamedata::InkstandOptions options = options_;
  for (size_t i = 0; i < own_.size(); ++i) {
    // Own functions are numbered after the library's entries, the second getting kInkstandEntries
    // + 1. The AddCodeEntry loop below must keep this order.
    const int code = gamedata::kInkstandEntries + int(i);
    if (own_[i].script) options.scripts.push_back({.name = own_[i].name, .code = code});
    if (own_[i].globalScript) options.globalScripts.push_back(uint32_t(code));
  }
  gamedata::AddInkstandLibrary(w, options);
  for (const InkstandTestCode& c : own_) w.AddCodeEntry({.name = c.name});
  gamedata::RoomSpec room;
  room.name = "rm_inkstand";
  gamedata::WriteRooms(w, {room});
  bytes_ = w.Build();
  path_ = dir_.File("inkstand.win");
  WriteFile(path_, std::string(bytes_.begin(), bytes_.end()));

  // The modules install their registration hooks on construction, so they must exist before the
  // runner starts.
  modules_ = std::make_unique<DevicelessLibraryModules>();
  capture_ = std::make_unique<Capture>();
  harness_ = std::make_unique<RunnerHarness>(table_.data(), int32_t(table_.size()));
  return harness_->Start(path_);
}

std::vector<std::string> InkstandGame::Lines() const {
  std::vector<std::string> lines;
  if (!capture_) return lines;
  size_t start = 0;
  // Text after the last newline is left out: "a\nb" yields only "a".
  for (size_t end; (end = capture_->text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(capture_->text.substr(start, end - start));
  return lines;
}

void InkstandGame::ClearLines() {
  if (capture_) capture_->text.clear();
}

RValue InkstandGame::GetGlobal(const char* name) const {
  return kvc::Get(Global(), Code_Variable_Resolve(name));
}

void InkstandGame::SetGlobal(const char* name, const RValue& value) {
  kvc::Set(Global(), Code_Variable_Resolve(name), value);
}

}  // namespace kvtest
