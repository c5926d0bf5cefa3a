// Calling and filling the hooks through which a lower module reaches a higher one.
//
// A hook is a plain function pointer in a table the lower module declares; the higher
// module fills it once at start-up from its `<Module>_RegisterModule()`. Until then the
// hook is null and the caller takes the neutral path: `Call` does nothing, `Ask` answers
// `otherwise`. `Fill` leaves a slot that is already set alone, so a test can put a fake in
// before the modules register.
#pragma once

#include <type_traits>
#include <utility>

namespace kvhook {

template <typename R, typename... P, typename... A>
inline void Call(R (*hook)(P...), A&&... args) {
  if (hook) hook(std::forward<A>(args)...);
}

template <typename R, typename... P, typename O, typename... A>
inline R Ask(R (*hook)(P...), O&& otherwise, A&&... args) {
  if (hook) return hook(std::forward<A>(args)...);
  return static_cast<R>(std::forward<O>(otherwise));
}

// The routine's type is taken from the slot, so a lambda without captures fills it too.
template <typename F>
inline void Fill(F*& slot, std::type_identity_t<F>* routine) {
  if (!slot) slot = routine;
}

}  // namespace kvhook

using kvhook::Ask;
using kvhook::Call;
using kvhook::Fill;
