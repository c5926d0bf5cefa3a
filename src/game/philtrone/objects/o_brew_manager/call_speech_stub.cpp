// Temporary: a speech box stand-in until the dialogue's script joins the tree.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

RValue& kvl_Script_call_speech(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_call_speech", self, result);
  kvc::Call(philtrone::fn::instance_create_depth, self, other, 0.0, 0.0, -190.0,
            double(philtrone::kSpeech));
  return result;
}
