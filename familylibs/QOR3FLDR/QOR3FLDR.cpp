// The family's folder library "QOR3FLDR.DLL", as a stand-in: the family's folders laid out under
// one company root, each of which an environment variable of the process can move:
//
//   QOR3FLDR_ROOT       company root folder              default C:\QOR
//   QOR3FLDR_BIN        binary folder                    default <root>\Bin
//   QOR3FLDR_DATA       data folder                      default <root>\Data
//   QOR3FLDR_TEMP       temporary folder                 default <root>\Temp
//   QOR3FLDR_SHARED     shared folder                    default <root>\Shared Files
//   QOR3FLDR_DOCUMENTS  the user's documents folder      default C:\users\Public\Documents
//   QOR3FLDR_ALLUSERS   all-users application data root  default C:\ProgramData\QOR
//
// A variable that is set, even to nothing, replaces its default. Every text is zero-terminated
// ANSI text in the system's code page (932 on Linux, where the variables' UTF-8 is converted),
// owned by the library and valid until the next call of the same function. Nothing is written
// anywhere.
//
// Built with QOR3FLDR_WITHOUT_TEMP_FOLDER it lacks "QOR_GetTempFolder", with
// QOR3FLDR_WITHOUT_SHARED_FOLDER "QOR_GetSharedFolder", as a broken installation would (the
// latter is asked for as the tool starts).
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cstdlib>
#endif

#include "FamilyExport.h"

namespace {

#ifdef _WIN32
bool ReadVariable(const char* name, std::string& value) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return false;
  std::string buffer(size, '\0');
  const DWORD length = GetEnvironmentVariableA(name, buffer.data(), size);
  value.assign(buffer.data(), length < size ? length : 0);
  return true;
}
#else
// UTF-8 as code page 932; bytes that do not convert are kept as they are.
std::string ToCodePage932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return utf8;
  out.resize(out.size() - outLeft);
  return out;
}

bool ReadVariable(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (!text) return false;
  value = ToCodePage932(text);
  return true;
}
#endif

std::string Variable(const char* name, const std::string& fallback) {
  std::string value;
  return ReadVariable(name, value) ? value : fallback;
}

std::string CompanyRoot() {
  return Variable("QOR3FLDR_ROOT", "C:\\QOR");
}

// Keeps the answer of one function until that function is called again.
const char* Keep(std::string& slot, std::string value) {
  slot = std::move(value);
  return slot.c_str();
}

std::string binFolder, dataFolder, tempFolder, sharedFolder, rootFolder, documentsFolder,
    allUsersFolder;

}  // namespace

QOR_EXPORT const char* QOR_API QOR_GetBinFolder() {
  return Keep(binFolder, Variable("QOR3FLDR_BIN", CompanyRoot() + "\\Bin"));
}

QOR_EXPORT const char* QOR_API QOR_GetDataFolder() {
  return Keep(dataFolder, Variable("QOR3FLDR_DATA", CompanyRoot() + "\\Data"));
}

#ifndef QOR3FLDR_WITHOUT_TEMP_FOLDER
QOR_EXPORT const char* QOR_API QOR_GetTempFolder() {
  return Keep(tempFolder, Variable("QOR3FLDR_TEMP", CompanyRoot() + "\\Temp"));
}
#endif

#ifndef QOR3FLDR_WITHOUT_SHARED_FOLDER
QOR_EXPORT const char* QOR_API QOR_GetSharedFolder() {
  return Keep(sharedFolder, Variable("QOR3FLDR_SHARED", CompanyRoot() + "\\Shared Files"));
}
#endif

QOR_EXPORT const char* QOR_API QOR_GetCompanyRootFolder() {
  return Keep(rootFolder, CompanyRoot());
}

QOR_EXPORT const char* QOR_API QOR_GetMyDocumentsFolder() {
  return Keep(documentsFolder, Variable("QOR3FLDR_DOCUMENTS", "C:\\users\\Public\\Documents"));
}

// The all-users root, followed by "\" and AddPath when AddPath is not empty.
QOR_EXPORT const char* QOR_API QOR_GetAllUsersAppDataFolder(const char* AddPath) {
  std::string folder = Variable("QOR3FLDR_ALLUSERS", "C:\\ProgramData\\QOR");
  if (AddPath && *AddPath) folder += std::string("\\") + AddPath;
  return Keep(allUsersFolder, std::move(folder));
}
