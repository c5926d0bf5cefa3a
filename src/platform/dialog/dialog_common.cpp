// The installed dialog backend, the default answers and the file-filter parsing.
#include "platform/dialog/dialog.h"

#include <cstring>

namespace {

// Holds the installed backend and the rules that any backend can share: default answers and filter
// parsing. The pointer is looked at on each PlatformDialog_Backend call, so a change takes effect
// from the next call on. It is borrowed, so the owner must install null before destroying the
// backend. Filter text passes through Split and Trimmed, and the default extension comes from the
// first filter that results.
DialogBackend* g_installed = nullptr;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // Empty pieces are kept, because the filter parser pairs names and patterns by position.
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

DialogAnswer Dialog_DefaultAnswer(const DialogRequest& request) {
  DialogAnswer answer;
  switch (request.kind) {
    case DialogKind::kMessage:
      answer.confirmed = true;
      answer.button = 0;
      break;
    case DialogKind::kReport:
      answer.button = request.defaultButton;
      answer.confirmed = true;
      break;
    default:
      break;
  }
  return answer;
}

std::vector<DialogFileFilter> Dialog_ParseFilter(const char* filter) {
  std::vector<DialogFileFilter> filters;
  if (!filter || !*filter) return filters;
  const std::vector<std::string> parts = Split(filter, '|');
  // "Text|*.txt|All" splits into three parts and gives one filter, as "All" has no partner.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    DialogFileFilter f;
    f.name = Trimmed(parts[i]);
    for (const std::string& p : Split(parts[i + 1], ';')) {
      std::string pattern = Trimmed(p);
      if (!pattern.empty()) f.patterns.push_back(pattern);
    }
    if (f.patterns.empty()) continue;
    // "|*.png;*.jpg" gives a filter named "*.png".
    if (f.name.empty()) f.name = f.patterns.front();
    filters.push_back(std::move(f));
  }
  return filters;
}

std::string Dialog_DefaultExtension(const std::vector<DialogFileFilter>& filters) {
  if (filters.empty() || filters.front().patterns.empty()) return std::string();
  const std::string& pattern = filters.front().patterns.front();
  const size_t dot = pattern.find('.');
  if (dot == std::string::npos) return std::string();
  std::string extension = pattern.substr(dot + 1);
  // "*.tar.gz" gives "tar.gz", as the first dot counts; "*.*" leaves "*" and is refused.
  if (extension.empty() || extension.find_first_of("*?") != std::string::npos) return std::string();
  return extension;
}

DialogBackend* PlatformDialog_Backend() {
  return g_installed ? g_installed : PlatformDialog_SystemBackend();
}

void PlatformDialog_SetBackend(DialogBackend* backend) {
  g_installed = backend;
}
