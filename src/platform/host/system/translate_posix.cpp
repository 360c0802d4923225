// SPDX-License-Identifier: GPL-2.0-or-later
// The translated texts on POSIX hosts: the C library's gettext over the catalogs installed with
// the program, or over those in a folder "locale" beside it (the build tree's, a copy's).
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "platform/host/system/translate.h"

namespace pc {

namespace {

constexpr char kDomain[] = "fqm";

// The folder of the running program, "" when the host does not say.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return "";
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

void StartTranslations() {
  // The message language only: LC_NUMERIC and the rest stay "C" (LC_CTYPE is the host's
  // concern, set before it), so what the program writes and reads is the same in every language.
  std::setlocale(LC_MESSAGES, "");
  const std::string program = ProgramFolder();
  std::string folder = program + "/locale";
  struct stat beside;
  if (program.empty() || ::stat(folder.c_str(), &beside) != 0 || !S_ISDIR(beside.st_mode)) {
    folder = FQM_LOCALEDIR;
  }
  bindtextdomain(kDomain, folder.c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
  // The C library's own texts (strerror's) in UTF-8 too, whatever the locale's character set.
  bind_textdomain_codeset("libc", "UTF-8");
}

const char* Tr(const char* english) {
  if (english == nullptr || *english == 0 || EnglishKept()) return english;
  return dgettext(kDomain, english);
}

}  // namespace pc
