// Writes the EXTN chunk: a list of package offsets, then each package with its file list,
// each file with its function list, and each function with its argument types.
#include "gamedata/extension_chunk.h"

namespace gamedata {

namespace {

// A list of offsets (0 for an absent item), then every present item at its label.
template <typename T, typename F>
void Offsets(ChunkBuffer& b, const std::vector<T>& items, F&& item) {
  std::vector<Label> labels(items.size(), -1);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].present) {
      b.U32(0);
      continue;
    }
    labels[i] = b.NewLabel();
    b.Ref(labels[i]);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].present) continue;
    b.Bind(labels[i]);
    item(items[i]);
  }
}

}  // namespace

void WriteExtensions(GameDataWriter& w, const std::vector<ExtensionPackageSpec>& packages) {
  w.AddChunk("EXTN", [packages](ChunkBuffer& b) {
    b.U32(uint32_t(packages.size()));
    Offsets(b, packages, [&b](const ExtensionPackageSpec& p) {
      b.String(p.name, true);
      b.String(p.text0, true);
      b.String(p.text1, true);
      b.I32(int32_t(p.files.size()));
      Offsets(b, p.files, [&b](const ExtensionFileSpec& f) {
        b.String(f.name, true);
        b.String(f.final, true);
        b.String(f.init, true);
        b.U32(f.kind);
        b.I32(int32_t(f.functions.size()));
        Offsets(b, f.functions, [&b](const ExtensionFunctionSpec& fn) {
          b.String(fn.name, true);
          b.I32(fn.id);
          b.U32(fn.kind);
          b.U32(fn.returnType);
          b.String(fn.externalName, true);
          b.I32(fn.argumentCount >= 0 ? fn.argumentCount : int32_t(fn.argumentTypes.size()));
          for (int32_t type : fn.argumentTypes) b.I32(type);
        });
      });
    });
  });
}

}  // namespace gamedata
