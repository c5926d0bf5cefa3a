// MD5 and SHA-1 digests of texts and files, and base64 of texts, over the foundation's
// routines: which bytes are hashed or encoded, where files are looked for, and how the
// results are written as text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/md5.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/sha1.h"
#include "core/utf8.h"
#include "core/value_convert.h"
#include "data/save_area.h"
#include "io/platform_builtins.h"
#include "io/platform_family.h"

namespace {

constexpr int32_t kDigestPathSize = 2048;
constexpr size_t kReadPiece = 2048;

// One interface over both digests, so that each source of bytes is walked once.
class Digest {
 public:
  virtual ~Digest() = default;
  virtual void Update(const uint8_t* data, uint32_t length) = 0;
  // Finishes the context as well as formatting it, so call it once, after the last Update.
  virtual std::string Hex() = 0;
};

class Md5Digest : public Digest {
 public:
  Md5Digest() { MD5_Init(&ctx_); }
  void Update(const uint8_t* data, uint32_t length) override { MD5_Update(&ctx_, data, length); }
  std::string Hex() override {
    MD5_Final(&ctx_);
    char text[33];
    // Each byte becomes two digits with a leading zero, so 0x0a gives "0a". snprintf also writes a
    // zero, which the next round overwrites; the last one lands in text[32] and ends the string.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", ctx_.digest[i]);
    return text;
  }

 private:
  MD5Context ctx_;
};

class Sha1Digest : public Digest {
 public:
  Sha1Digest() { SHA1_Reset(&ctx_); }
  void Update(const uint8_t* data, uint32_t length) override { SHA1_Input(&ctx_, data, length); }
  std::string Hex() override {
    // A digest that could not be completed gives an empty text instead of digits.
    if (!SHA1_Result(&ctx_)) return "";
    char text[41];
    // The hash is held as five 32-bit words, each printed as eight digits with the highest first,
    // which makes 40 digits and a closing zero.
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", ctx_.hash[i]);
    return text;
  }

 private:
  SHA1Context ctx_;
};

// Hashes the bytes as stored, without the terminating zero. An empty text still yields a digest,
// that of no bytes at all.
void HashUtf8(Digest& d, const char* text) {
  d.Update(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

// The text's 16-bit units, each low byte first, without the terminating zero unit.
void HashUnicode(Digest& d, const char* text) {
  const int32_t count = Utf8_CountUnicodeUnits(text);
  // The extra place takes the zero unit that the conversion writes after the last one; it is not
  // hashed.
  std::vector<uint16_t> units(size_t(count) + 1);
  Utf8_ToUnicodeUnits(text, count, units.data());
  std::vector<uint8_t> bytes(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    // Splitting by value and not by memory layout keeps the digest the same on any machine: unit
    // 0x20AC is hashed as AC, then 20.
    bytes[size_t(i) * 2] = uint8_t(units[size_t(i)]);
    bytes[size_t(i) * 2 + 1] = uint8_t(units[size_t(i)] >> 8);
  }
  d.Update(bytes.data(), uint32_t(bytes.size()));
}

// The save area's copy is preferred; "" when the file is in neither place or cannot be read.
std::string HashFile(Digest& d, const char* name) {
  const bool inBundle = LoadSave_BundleFileExists(name);
  const bool inSave = LoadSave_SaveFileExists(name);
  if (!inBundle && !inSave) return "";
  // Once the save area has the file, the bundle is no longer considered: a copy that fails to open
  // gives "" and not the bundle's digest.
  if (inSave) {
    char path[kDigestPathSize];
    LoadSave_MakeSavePath(path, kDigestPathSize, name);
    FILE* f = path[0] ? File_OpenUtf8(path, "rb") : nullptr;
    if (!f) return "";
    // The file is hashed piece by piece, so memory use does not grow with its size. The result is
    // the same as for one long Update.
    uint8_t piece[kReadPiece];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof(piece), f)) > 0) d.Update(piece, uint32_t(n));
    std::fclose(f);
    return d.Hex();
  }
  // A bundle file arrives whole in a buffer that this function must free. That can happen before
  // Hex, because the digest keeps its own state and no longer needs the data.
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadBundleFile(name, &size);
  if (!data) return "";
  d.Update(data, uint32_t(size));
  KV_FREE(data);
  return d.Hex();
}

template <typename D>
void F_StringUtf8(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The constructor initialises the context, so a new object for each call keeps one digest from
  // running into the next.
  D d;
  HashUtf8(d, VXGetString(args, 0));
  result = d.Hex().c_str();
}

template <typename D>
void F_StringUnicode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  D d;
  HashUnicode(d, VXGetString(args, 0));
  result = d.Hex().c_str();
}

template <typename D>
void F_File(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  D d;
  result = HashFile(d, VXGetString(args, 0)).c_str();
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = VXGetString(args, 0);
  const size_t n = std::strlen(text);
  // Four characters for every three bytes begun, plus the closing zero. One byte needs 4 + 1 = 5
  // places and gets 4 / 3 + 4 = 5, so the constant cannot be made smaller.
  std::vector<char> out(4 * n / 3 + 4, '\0');
  Base64_Encode(reinterpret_cast<const uint8_t*>(text), int32_t(n), out.data());
  result = out.data();
}

void F_Base64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = VXGetString(args, 0);
  const size_t n = std::strlen(text);
  // Four characters decode to at most three bytes: eight give up to 6, and the buffer has 10. The
  // zeros left over end the text that is read from it.
  std::vector<uint8_t> out(3 * n / 4 + 4, 0);
  Base64_Decode(text, int32_t(out.size()), out.data(), true);
  result = reinterpret_cast<const char*>(out.data());
}

}  // namespace

// Gives the size that Utf8_ToUnicodeUnits needs: a code point from 0x10000 up takes two units, so
// "A" followed by U+1F600 counts 3. The decoder moves p forward itself.
int32_t Utf8_CountUnicodeUnits(const char* text) {
  int32_t count = 0;
  for (const char* p = text; *p;) count += UTF8_Decode(&p) >= 0x10000 ? 2 : 1;
  return count;
}

// units must have count + 1 places, because the closing zero is written even when all count units
// are used. Conversion stops at the end of the text or at count, whichever comes first.
void Utf8_ToUnicodeUnits(const char* text, int32_t count, uint16_t* units) {
  int32_t n = 0;
  for (const char* p = text; *p && n < count;) {
    const uint32_t c = UTF8_Decode(&p);
    if (c < 0x10000) {
      units[n++] = uint16_t(c);
    } else {
      units[n++] = uint16_t(c);
      if (n < count) units[n++] = uint16_t(c >> 16);
    }
  }
  units[n] = 0;
}

void Platform_RegisterDigestFunctions() {
  // Each entry declares one argument, which is why the bodies read argument 0 without looking at
  // the count. The templates give both digests the same three sources.
  static const PlatformBuiltin kEntries[] = {
      {"md5_string_utf8", F_StringUtf8<Md5Digest>, 1},
      {"md5_string_unicode", F_StringUnicode<Md5Digest>, 1},
      {"md5_file", F_File<Md5Digest>, 1},
      {"sha1_string_utf8", F_StringUtf8<Sha1Digest>, 1},
      {"sha1_string_unicode", F_StringUnicode<Sha1Digest>, 1},
      {"sha1_file", F_File<Sha1Digest>, 1},
      {"base64_encode", F_Base64Encode, 1},
      {"base64_decode", F_Base64Decode, 1},
  };
  Platform_AddBuiltins(kEntries);
}
