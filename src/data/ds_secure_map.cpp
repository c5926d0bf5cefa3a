// Secure map files: saving and loading a map bound to this machine.
#include "data/ds_secure_map.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/base64.h"
#include "core/memory_manager.h"
#include "core/sha1.h"
#include "core/value_convert.h"
#include "data/data_hooks.h"
#include "data/ds_json.h"

namespace {

// Default values of the tag setting.
std::string g_FirstPiece = "kelvane.ds_map.secure.v1";
std::string g_SecondPiece = "PHILTRONE-save-binding";

// Writes 40 hexadecimal digits and a terminator, so out needs 41 bytes. Each snprintf ends with a
// zero that the next group of 8 digits overwrites; only the last one, at out[40], remains.
void AppendDigest(char* out, const uint8_t* data, size_t length) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  SHA1_Input(&ctx, data, uint32_t(length));
  SHA1_Result(&ctx);
  for (int i = 0; i < 5; ++i) snprintf(out + i * 8, 9, "%08x", ctx.hash[i]);
}

}  // namespace

// Null becomes an empty string, since a std::string cannot be built from a null pointer. Tags are
// built anew on each call, so new pieces apply from the next save or load.
void SecureMap_SetTagPieces(const char* first, const char* second) {
  g_FirstPiece = first ? first : "";
  g_SecondPiece = second ? second : "";
}

char* SecureMap_BuildTag() {
  char id[256] = {0};
  // When the hook is absent or fails, anything it left in id is dropped and the tag depends on the
  // two pieces alone.
  if (Ds_MachineIdHook == nullptr || !Ds_MachineIdHook(id, int32_t(sizeof(id)))) id[0] = '\0';
  char* tag = static_cast<char*>(KV_ALLOC_ZERO(kSecureMapTagLength + 1));
  std::string first = g_FirstPiece + id + g_SecondPiece;
  AppendDigest(tag, reinterpret_cast<const uint8_t*>(first.data()), first.size());
  // The second half hashes the first half's digits together with the same parts in reverse order.
  // Its digest starts at 40, over the first terminator, and its own terminator lands at 80.
  std::string second = std::string(tag, 40) + g_SecondPiece + id + g_FirstPiece;
  AppendDigest(tag + 40, reinterpret_cast<const uint8_t*>(second.data()), second.size());
  return tag;
}

// Reads exactly 80 bytes, which the caller must provide. They are compared in ten groups of 8, at
// 0, 8 and so on up to 72, stopping at the first difference.
bool SecureMap_CheckTag(const uint8_t* tag80) {
  char* tag = SecureMap_BuildTag();
  bool same = true;
  for (int step = 0; step < 5 && same; ++step) {
    for (int half = 0; half < 2 && same; ++half) {
      int at = step * 16 + half * 8;
      same = memcmp(tag + at, tag80 + at, 8) == 0;
    }
  }
  KV_FREE(tag);
  return same;
}

uint8_t* SecureMap_Encode(int32_t map, int32_t* size) {
  char* json = nullptr;
  DsMap_ToJsonText(map, &json);
  const char* text = json ? json : "{ }";
  int32_t length = int32_t(strlen(text)) + 1;  // the terminating zero is encoded too
  // Base64 turns every started group of 3 bytes into 4 characters. The text "{ }" with its zero is
  // 4 bytes, which gives 8 characters and a stored size of 88.
  int32_t encoded = 4 * ((length + 2) / 3);
  // The extra zero byte is not counted in size; it ends the block as a text for writeText, which
  // is given no length.
  uint8_t* out = static_cast<uint8_t*>(KV_ALLOC_ZERO(size_t(kSecureMapTagLength + encoded + 1)));
  char* tag = SecureMap_BuildTag();
  memcpy(out, tag, kSecureMapTagLength);
  KV_FREE(tag);
  Base64_Encode(reinterpret_cast<const uint8_t*>(text), length,
                reinterpret_cast<char*>(out + kSecureMapTagLength));
  KV_FREE(json);
  *size = kSecureMapTagLength + encoded;
  return out;
}

int32_t SecureMap_Decode(const uint8_t* data, int32_t size) {
  uint8_t tag[kSecureMapTagLength + 1] = {0};
  if (data != nullptr && size > 0)
    memcpy(tag, data, size_t(size < kSecureMapTagLength ? size : kSecureMapTagLength));
  // Data shorter than a tag leaves zero bytes in the copy, and these never match hexadecimal
  // digits, so such input ends here with -1.
  if (!SecureMap_CheckTag(tag)) return -1;
  int32_t n = size - kSecureMapTagLength;
  if (n <= 0) return -1;
  char* text = static_cast<char*>(KV_ALLOC_ZERO(size_t(n) + 1));
  memcpy(text, data + kSecureMapTagLength, size_t(n));
  // 8 characters decode to at most 6 bytes and get 10. The spare zeroed bytes end the JSON text
  // even when the stored one lacks its zero.
  int32_t decodedSize = n * 3 / 4 + 4;
  uint8_t* decoded = static_cast<uint8_t*>(KV_ALLOC_ZERO(size_t(decodedSize)));
  Base64_Decode(text, decodedSize, decoded, true);
  int32_t index = DsMap_FromJsonText(reinterpret_cast<const char*>(decoded), -1);
  KV_FREE(decoded);
  KV_FREE(text);
  return index;
}

// An encoded map, freed however the built-in ends: reading a later argument or writing
// to a buffer that does not exist raises.
using SecureMapBlock = std::unique_ptr<uint8_t, void (*)(void*)>;

KV_BUILTIN(F_ds_map_secure_save) {
  Ds_SetNumber(result, 0);
  int32_t size = 0;
  const SecureMapBlock data(SecureMap_Encode(VXGetInt32(args, 0), &size), MemoryManager_Free);
  const char* name = VXGetString(args, 1);
  // A save that did not reach the disk says so (the old file is still there).
  if (name == nullptr || !Ds_SaveAreaHooks.writeSaveFile(name, data.get(), size))
    Ds_SetNumber(result, -1);
}

KV_BUILTIN(F_ds_map_secure_load) {
  // Set first, so that each early return reports failure.
  Ds_SetNumber(result, -1);
  const char* name = VXGetString(args, 0);
  if (name == nullptr) return;
  int32_t size = 0;
  uint8_t* data = Ds_SaveAreaHooks.readSaveFile(name, &size);
  if (data == nullptr) return;
  Ds_SetNumber(result, SecureMap_Decode(data, size));
  // The block from readSaveFile belongs to this function; SecureMap_Decode works on its own
  // copies.
  KV_FREE(data);
}

KV_BUILTIN(F_ds_map_secure_save_buffer) {
  int32_t buffer = VXGetInt32(args, 1);
  int32_t size = 0;
  const SecureMapBlock data(SecureMap_Encode(VXGetInt32(args, 0), &size), MemoryManager_Free);
  Ds_SetNumber(result, Ds_BufferHooks.writeText(buffer, reinterpret_cast<const char*>(data.get())));
}

KV_BUILTIN(F_ds_map_secure_load_buffer) {
  Ds_SetNumber(result, -1);
  int32_t buffer = VXGetInt32(args, 0);
  if (!Ds_BufferHooks.exists(buffer)) return;
  int32_t total = Ds_BufferHooks.size(buffer);
  if (total < 0) total = 0;
  // Sized for a full tag on top of total, so the first read fits even when the buffer holds fewer
  // than 80 bytes; the zero fill gives CheckTag defined bytes to read.
  uint8_t* data = static_cast<uint8_t*>(KV_ALLOC_ZERO(size_t(total) + kSecureMapTagLength + 1));
  int32_t got = Ds_BufferHooks.readData(buffer, data, kSecureMapTagLength);
  // A foreign tag: nothing more is read.
  if (SecureMap_CheckTag(data) && total > kSecureMapTagLength) {
    // The count really read goes to SecureMap_Decode, which checks the tag again before decoding
    // the rest.
    got += Ds_BufferHooks.readData(buffer, data + kSecureMapTagLength, total - kSecureMapTagLength);
    Ds_SetNumber(result, SecureMap_Decode(data, got));
  }
  KV_FREE(data);
}
