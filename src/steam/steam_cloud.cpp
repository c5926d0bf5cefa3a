// The Steam cloud-file built-ins: writing texts and local files, reading, testing,
// deleting, measuring and sharing cloud files, and the quota and cloud switches.
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "data/save_area.h"
#include "steam/steam_builtins.h"
#include "steam/steam_families.h"
#include "steam/steam_lib.h"
#include "steam/steam_main.h"
#include "steam/steam_services.h"

namespace {

// Answers script calls on Steam's remote storage, fetching the interface anew on each call. Each
// built-in first asks CloudStorage for that interface and, when it is null, answers -1, or an
// empty text for the file read. Both write built-ins end in CloudWrite, one with a script text and
// one with the bytes of a local file. Sharing is the one operation that finishes later: a
// heap-allocated handler waits for Steam's outcome, logs it and deletes itself.
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;

// Null covers two cases, Steam not initialised and no interface table, so callers need just one
// test before they use the storage.
SteamRemoteStorageApi* CloudStorage() {
  return Steam_IsInitialised() && g_SteamInterfaces ? g_SteamInterfaces->remoteStorage : nullptr;
}

// One share waiting for its outcome; freed as soon as its handler ran.
class CFileShareResultHandler final : public SteamPendingHandler {
 public:
  // The handler owns itself, so it must be created with new. It is deleted either in Arm or at the
  // end of OnFileShareResult.
  CFileShareResultHandler() : m_result(kSteamCallbackFileShare) {}
  void Arm(SteamCallHandle call) {
    m_result.Set(call, this, &CFileShareResultHandler::OnFileShareResult);
    // Call handle 0 means that no result will arrive to delete the handler, so it goes here.
    // Callers must not touch the pointer after Arm.
    if (call == 0) delete this;
  }
  void OnFileShareResult(RemoteStorageFileShareResult_t* result, bool ioFailure) {
    // The I/O flag is tested first, and the result's fields are read only when the call itself got
    // through.
    if (ioFailure)
      DebugConsole->Output("File share failed : IO Failure\n");
    else if (result->result == kSteamResultOK)
      DebugConsole->Output("File share success\n");
    else
      DebugConsole->Output("File share failed with error: %d\n", result->result);
    delete this;
  }

 private:
  SteamCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_result;
};

// Gives 1 when Steam took the data and 0 when it did not, ready to be a built-in's answer. The
// platform setting applies to a stored file, so it comes after a successful write.
double CloudWrite(SteamRemoteStorageApi* cloud, const char* name, const void* data, int32_t size) {
  cloud->FileForget(name);
  if (!cloud->FileWrite(name, data, size)) return 0;
  cloud->SetSyncPlatforms(name, kAllPlatforms);
  return 1;
}

// Looks in the save area first and in the bundle second, so a saved file hides a bundled one of
// the same name. The whole file is read into memory and passed to CloudWrite; a missing or
// unopenable file gives 0 and a log line.
double CloudWriteFromFile(SteamRemoteStorageApi* cloud, const char* cloudName,
                          const char* localName) {
  char path[1024] = "";
  if (LoadSave_SaveFileExists(localName))
    LoadSave_MakeSavePath(path, sizeof(path), localName);
  else if (LoadSave_BundleFileExists(localName))
    LoadSave_MakeBundlePath(path, sizeof(path), localName);
  // The path is still empty when neither place has the file.
  if (!path[0]) {
    DebugConsole->Output("Failed to find local file %s\n", localName);
    return 0;
  }
  FILE* file = File_OpenUtf8(path, "rb");
  if (!file) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return 0;
  }
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  // A failed ftell gives -1; that and sizes above the limit become 0, which ends as a write of
  // zero bytes. The limit keeps the count within int32_t and leaves room for the extra byte.
  if (size < 0 || size > 0x7FFFFFFE) size = 0;
  auto* bytes = static_cast<uint8_t*>(KV_ALLOC(uint32_t(size) + 1));
  // The count really read, not the measured size, is what gets written, so a short read sends no
  // uninitialised bytes.
  const size_t read = size ? std::fread(bytes, 1, size_t(size), file) : 0;
  bytes[read] = 0;
  std::fclose(file);
  const double written = CloudWrite(cloud, cloudName, bytes, int32_t(read));
  KV_FREE(bytes);
  return written;
}

}  // namespace

// There is no state to set up or tear down, because the built-ins look up the interface
// themselves.
void Steam_RemoteStorage_Init() {}
void Steam_RemoteStorage_Shutdown() {}

KV_BUILTIN(F_SteamFileWrite) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  const char* name = VXGetString(args, 0);
  const char* data = VXGetString(args, 1);
  int32_t size = VXGetInt32(args, 2);
  // Never past the text; a negative size writes nothing.
  if (size < 0) return SteamResult_Number(result, 0);
  const size_t length = std::strlen(data);
  // With the text "abc", size 10 is cut to 3, while size 2 stays and writes "ab".
  if (size_t(size) > length) size = int32_t(length);
  SteamResult_Number(result, CloudWrite(cloud, name, data, size));
}

KV_BUILTIN(F_SteamFileWriteFile) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  const char* cloudName = VXGetString(args, 0);
  const char* localName = VXGetString(args, 1);
  SteamResult_Number(result, CloudWriteFromFile(cloud, cloudName, localName));
}

KV_BUILTIN(F_SteamFileRead) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Text(result, "");
  const char* name = VXGetString(args, 0);
  if (!cloud->FileExists(name)) {
    DebugConsole->Output("File read failed: file does not exist\n");
    return SteamResult_Text(result, "");
  }
  const int32_t size = cloud->GetFileSize(name);
  // An empty file also answers an empty text, without a log line.
  if (size <= 0 || size > 0x7FFFFFFE) return SteamResult_Text(result, "");
  auto* bytes = static_cast<char*>(KV_ALLOC(uint32_t(size) + 1));
  const int32_t read = cloud->FileRead(name, bytes, size);
  // A partial read is dropped whole, so a script never gets the first part of a file as if it were
  // complete. On a full read the extra byte takes the terminator that turns the data into a text.
  if (read == size) {
    bytes[size] = 0;
    SteamResult_Text(result, bytes);
  } else {
    SteamResult_Text(result, "");
  }
  KV_FREE(bytes);
}

// Three answers are possible: 1 for present, 0 for absent and -1 for no cloud storage, so scripts
// should not treat nonzero as true.
KV_BUILTIN(F_SteamFileExists) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  SteamResult_Number(result, cloud->FileExists(VXGetString(args, 0)) ? 1 : 0);
}

KV_BUILTIN(F_SteamFileDelete) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  SteamResult_Number(result, cloud->FileDelete(VXGetString(args, 0)) ? 1 : 0);
}

KV_BUILTIN(F_SteamFilePersisted) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  SteamResult_Number(result, cloud->FilePersisted(VXGetString(args, 0)) ? 1 : 0);
}

KV_BUILTIN(F_SteamFileSize) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  SteamResult_Number(result, cloud->GetFileSize(VXGetString(args, 0)));
}

// Answer 1 says that the checks passed and the share was requested, not that it succeeded; the
// outcome appears just in the console.
KV_BUILTIN(F_SteamFileShare) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  SteamUserApi* user = g_SteamInterfaces ? g_SteamInterfaces->user : nullptr;
  if (!cloud || !user) return SteamResult_Number(result, -1);
  const char* name = VXGetString(args, 0);
  if (!user->BLoggedOn()) {
    DebugConsole->Output("File share failed: must be logged on\n");
    return SteamResult_Number(result, 0);
  }
  if (!cloud->FileExists(name)) {
    DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return SteamResult_Number(result, 0);
  }
  DebugConsole->Output("Uploading %s to cloud...\n", name);
  (new CFileShareResultHandler())->Arm(cloud->FileShare(name));
  SteamResult_Number(result, 1);
}

// A failed quota query answers 0 for both counts.
KV_BUILTIN(F_SteamGetQuotaTotal) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  int32_t total = 0;
  int32_t available = 0;
  // The output may be unreliable after a failed query, so it is set back to 0.
  if (!cloud->GetQuota(&total, &available)) total = 0;
  SteamResult_Number(result, total);
}

KV_BUILTIN(F_SteamGetQuotaFree) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  int32_t total = 0;
  int32_t available = 0;
  if (!cloud->GetQuota(&total, &available)) available = 0;
  SteamResult_Number(result, available);
}

KV_BUILTIN(F_SteamIsCloudEnabledForAccount) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  SteamResult_Number(result, cloud->IsCloudEnabledForAccount() ? 1 : 0);
}

KV_BUILTIN(F_SteamIsCloudEnabledForApp) {
  SteamRemoteStorageApi* cloud = CloudStorage();
  if (!cloud) return SteamResult_Number(result, -1);
  SteamResult_Number(result, cloud->IsCloudEnabledForApp() ? 1 : 0);
}
