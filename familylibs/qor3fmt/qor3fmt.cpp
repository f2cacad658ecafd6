// The family's format library "qor3fmt.DLL", as a stand-in. It never formats anything itself:
//
//   ssFmtDisk(window, drive)  Windows: hands the drive (0 for A) to the shell's own format dialog,
//                             which asks the user. Linux: says that formatting is not available
//                             here (a message dialog with a display, else a line on stderr).
//   ssFmtDlg(window)          the same for the first removable drive on Windows (a message when
//                             there is none); the same message on Linux.
//
// Both return when the user has closed what was shown. With QOR3FMT_LOG set to a file name,
// each call appends one line ("ssFmtDisk <drive>" or "ssFmtDlg") to that file and shows nothing,
// so that tests can see the calls without a user to answer them.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
using Window = HWND;
#else
#include <dlfcn.h>
using Window = void*;
#endif

#include "FamilyExport.h"
#include "FamilyVariable.h"

namespace {

// True when the call was logged for a test instead of shown.
bool Logged(const char* call, int drive) {
  std::string value;
  if (!ReadVariable("QOR3FMT_LOG", value) || value.empty()) return false;
  const char* log = value.c_str();
  if (FILE* file = std::fopen(log, "a")) {
    if (drive >= 0) {
      std::fprintf(file, "%s %d\n", call, drive);
    } else {
      std::fprintf(file, "%s\n", call);
    }
    std::fclose(file);
  }
  return true;
}

#ifdef _WIN32
void Format(Window window, int drive) {
  if (drive < 0 || drive > 25) return;
  SHFormatDrive(window, static_cast<UINT>(drive), SHFMT_ID_DEFAULT, 0);
}

int FirstRemovableDrive() {
  const DWORD mask = GetLogicalDrives();
  for (int drive = 0; drive < 26; ++drive) {
    if (!(mask & (1u << drive))) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + drive), L':', L'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_REMOVABLE) return drive;
  }
  return -1;
}
#else
constexpr char kNotAvailable[] = "このシステムではディスクのフォーマットはできません。";

// A modal GTK message box when a display can be opened; false when it cannot be shown.
bool ShowDialog() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!gtk) return false;
  using InitCheck = int (*)(int*, char***);
  using MessageDialogNew = void* (*)(void*, int, int, int, const char*, ...);
  using DialogRun = int (*)(void*);
  using WidgetDestroy = void (*)(void*);
  auto initCheck = reinterpret_cast<InitCheck>(dlsym(gtk, "gtk_init_check"));
  auto dialogNew = reinterpret_cast<MessageDialogNew>(dlsym(gtk, "gtk_message_dialog_new"));
  auto dialogRun = reinterpret_cast<DialogRun>(dlsym(gtk, "gtk_dialog_run"));
  auto destroy = reinterpret_cast<WidgetDestroy>(dlsym(gtk, "gtk_widget_destroy"));
  bool shown = false;
  if (initCheck && dialogNew && dialogRun && destroy && initCheck(nullptr, nullptr)) {
    // GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK.
    void* dialog = dialogNew(nullptr, 1, 0, 1, "%s", kNotAvailable);
    if (dialog) {
      dialogRun(dialog);
      destroy(dialog);
      shown = true;
    }
  }
  // GTK stays loaded: it cannot be unloaded once initialised.
  return shown;
}

void NotAvailable() {
  if (!ShowDialog()) std::fprintf(stderr, "%s\n", kNotAvailable);
}
#endif

}  // namespace

QOR_EXPORT int QOR_API ssFmtDisk(Window window, int drive) {
  if (Logged("ssFmtDisk", drive < 0 ? 0 : drive)) return 0;
#ifdef _WIN32
  Format(window, drive);
#else
  (void)window;
  NotAvailable();
#endif
  return 0;
}

QOR_EXPORT int QOR_API ssFmtDlg(Window window) {
  if (Logged("ssFmtDlg", -1)) return 0;
#ifdef _WIN32
  const int drive = FirstRemovableDrive();
  if (drive >= 0) {
    Format(window, drive);
  } else {
    MessageBoxW(window, L"フォーマットできるドライブがありません。", L"qor3fmt",
                MB_OK | MB_ICONINFORMATION);
  }
#else
  (void)window;
  NotAvailable();
#endif
  return 0;
}
