// The library's start-up configuration: the font directory below the game's included
// files ("" in this game, a constant of the library's configuration) and the platform
// the start-up takes itself to run on (the runner's os_type). Tests change both to reach
// the start-up's directory and platform checks; the game never does.
#pragma once
#include <optional>
#include <string>

namespace inkstand {

struct StartUpSettings {
  std::string fontDirectory;
  // Unset: the runner's os_type.
  std::optional<double> platform;
};

// The settings the next start-up reads.
StartUpSettings& StartUpSettingsForTests();

}  // namespace inkstand
