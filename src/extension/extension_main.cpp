// Extension preparation, the call table by id, and the initialisation and finalisation
// functions of the extension files.
#include "extension/extension_main.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "assets/script.h"
#include "core/rvalue.h"
#include "extension/extension_records.h"
#include "extension/external_functions.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

namespace {

struct ExtensionCallSlot {
  int32_t kind = -1;      // -1 no function, 0 an external library function
  int32_t dllIndex = -1;  // DLL_Define's answer
};

// The slots of the ids that have a function. Ids come from the game file and may be
// sparse or very large: a dense table of highest id + 1 slots could need gigabytes.
std::unordered_map<int32_t, ExtensionCallSlot> g_callTable;
int32_t g_highestId = 0;

const ExtensionCallSlot* Slot(int32_t id) {
  const auto it = g_callTable.find(id);
  return it == g_callTable.end() ? nullptr : &it->second;
}

template <typename Visit>
void ForEachFunction(Visit visit) {
  for (CExtensionPackage* package : Extension_Packages) {
    if (!package) continue;
    for (int32_t i = 0; i < package->GetFileCount(); ++i) {
      CExtensionFile* file = package->GetFile(i);
      for (int32_t j = 0; j < file->GetFunctionCount(); ++j) visit(file, file->GetFunction(j));
    }
  }
}

// The temporary instance a file's function runs with, as self and other.
class TemporaryInstance {
 public:
  TemporaryInstance() : instance_(new CInstance(0, 0, 0, 0, false)) {}
  ~TemporaryInstance() {
    // Once the collector runs, nothing else refers to the instance and it frees it.
    if (!RootContainer) delete instance_;
  }
  TemporaryInstance(const TemporaryInstance&) = delete;
  TemporaryInstance& operator=(const TemporaryInstance&) = delete;
  CInstance* get() const { return instance_; }

 private:
  CInstance* instance_;
};

bool RunFileFunctions(bool initialise) {
  for (CExtensionPackage* package : Extension_Packages) {
    if (!package) continue;
    for (int32_t i = 0; i < package->GetFileCount(); ++i) {
      CExtensionFile* file = package->GetFile(i);
      const char* name = initialise ? file->GetInitName() : file->GetFinalName();
      if (!name || !*name) continue;
      TemporaryInstance self;
      RValue result;
      const std::string script = std::string("kvl_Script_") + name;
      const int32_t index = Script_Find(script.c_str());
      try {
        if (index >= 0) {
          if (!Script_Perform(index, self.get(), self.get(), 0, &result, nullptr))
            VM_ThrowError("Could not run the script %s", script.c_str());
          continue;
        }
        CExtensionFunction* f = package->FindFunction(name);
        if (!f) {
          VM_ThrowError(initialise ? "Could not locate initialization function %s"
                                   : "Could not locate finalization function %s",
                        name);
        }
        Extension_CallFunction(f->GetId(), 0, nullptr, &result);
      } catch (const VMSuppressedError&) {
        // Errors are being suppressed: the error stays recorded and the remaining files
        // are not run.
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool Extension_Prepare() {
  // Each load of a game file prepares once, after its walk: packages not read by that walk
  // belong to another game file.
  if (!Extension_ReadThisWalk) Extension_FreePackages();
  Extension_ReadThisWalk = false;
  for (CExtensionPackage*& package : Extension_Packages)
    if (package && package->GetName() && std::strcmp(package->GetName(), "VexoGames") == 0) {
      delete package;
      package = nullptr;
    }
  g_highestId = 0;
  ForEachFunction([](CExtensionFile*, CExtensionFunction* f) {
    if (f->GetId() > g_highestId) g_highestId = f->GetId();
  });
  g_callTable.clear();
  ForEachFunction([](CExtensionFile* file, CExtensionFunction* f) {
    // Only ids from the chunk have a slot.
    if (f->GetId() < 0) return;
    int32_t kinds[kDllMaxArguments] = {};
    const int32_t count = f->GetArgumentCount();
    for (int32_t i = 0; i < count && i < kDllMaxArguments; ++i)
      kinds[i] = f->GetArgumentType(i) == kExtensionTypeText ? 1 : 0;
    const int32_t index =
        DLL_Define(file->GetFileName(), f->GetExternalName(), f->GetKind() == 12 ? 0 : 1, count,
                   kinds, f->GetReturnType() == kExtensionTypeText ? 1 : 0);
    g_callTable[f->GetId()] = {0, index};
  });
  return true;
}

bool Extension_CallFunction(int32_t id, int32_t argc, RValue* args, RValue* result) {
  if (id < 0 || id > g_highestId) return false;
  const ExtensionCallSlot* slot = Slot(id);
  if (!slot || slot->kind != 0) return false;
  DLL_Call(slot->dllIndex, argc, args, result);
  return true;
}

bool Extension_CallInitFunctions() {
  return RunFileFunctions(true);
}

bool Extension_CallFinalFunctions() {
  return RunFileFunctions(false);
}

int32_t Extension_HighestId() {
  return g_highestId;
}

int32_t Extension_SlotIndex(int32_t id) {
  const ExtensionCallSlot* slot = Slot(id);
  return slot && slot->kind == 0 ? slot->dllIndex : -2;
}
