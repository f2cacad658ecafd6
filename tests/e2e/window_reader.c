/* Reads the visible top-level windows of a running program through the window functions, as a
 * user sees them, and prints them as UTF-8 lines that the end-to-end tests compare byte for byte.
 * Run in the same Wine session as the program (the same prefix and server).
 *
 * Usage: window_reader EXE_NAME [answers]
 *   EXE_NAME  the program's file name (DR4Recovery.exe); every process of that image is read
 *   answers   also asks each window whether it answers (WM_NULL, 2 s), as the system asks before
 *             it marks a window as not responding
 *
 * Output, one window after another, the main windows before the message boxes (which lie over
 * them), fields separated by tabs:
 *   window CLASS TITLE            a window that is no message box
 *   child CLASS TEXT              each of its child windows, in their order
 *   box TITLE                     a message box (dialog class #32770)
 *   icon error|information|warning|question|none
 *   text TEXT                     the box's message
 *   button TEXT                   each of its buttons
 *   answers yes|no                with "answers", after each window's first line
 * A text's CR and LF are written \r and \n, a backslash \\, a tab \t.
 * Exit code 0; 1 when no window of the program is visible. */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <tlhelp32.h>

#define MAX_WINDOWS 64
#define TEXT_CHARS 4096
#define ANSWER_WAIT_MS 2000

static DWORD g_pids[64];
static int g_pid_count;
static HWND g_windows[MAX_WINDOWS];
static int g_window_count;
static int g_ask_answers;

/* Writes UTF-16 text as UTF-8 with its controls escaped. */
static void put_text(const wchar_t* text) {
  char bytes[8];
  for (; *text; ++text) {
    const wchar_t c = *text;
    if (c == L'\r') {
      fputs("\\r", stdout);
    } else if (c == L'\n') {
      fputs("\\n", stdout);
    } else if (c == L'\t') {
      fputs("\\t", stdout);
    } else if (c == L'\\') {
      fputs("\\\\", stdout);
    } else {
      const int pair = c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
      const int n =
          WideCharToMultiByte(CP_UTF8, 0, text, pair ? 2 : 1, bytes, sizeof bytes, NULL, NULL);
      fwrite(bytes, 1, (size_t)n, stdout);
      if (pair) ++text;
    }
  }
}

static void put_line(const char* kind, const wchar_t* a, const wchar_t* b) {
  fputs(kind, stdout);
  if (a) {
    putchar('\t');
    put_text(a);
  }
  if (b) {
    putchar('\t');
    put_text(b);
  }
  putchar('\n');
}

/* The processes whose image is exe_name. */
static void find_processes(const wchar_t* exe_name) {
  PROCESSENTRY32W entry;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && g_pid_count < 64;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, exe_name) == 0) g_pids[g_pid_count++] = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
}

static int is_program_window(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  for (int i = 0; i < g_pid_count; ++i) {
    if (g_pids[i] == pid) return 1;
  }
  return 0;
}

static BOOL CALLBACK collect_window(HWND window, LPARAM unused) {
  (void)unused;
  if (g_window_count < MAX_WINDOWS && IsWindowVisible(window) && is_program_window(window)) {
    g_windows[g_window_count++] = window;
  }
  return TRUE;
}

static int is_message_box(HWND window) {
  wchar_t name[64];
  return GetClassNameW(window, name, 64) && wcscmp(name, L"#32770") == 0;
}

/* A window of another process keeps its text where GetWindowTextW reads it without a message:
 * a window that does not answer is still read. */
static void window_text(HWND window, wchar_t* text) {
  text[0] = 0;
  GetWindowTextW(window, text, TEXT_CHARS);
}

static void put_answers(HWND window) {
  DWORD_PTR result = 0;
  const LRESULT answered =
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ANSWER_WAIT_MS, &result);
  put_line("answers", answered ? L"yes" : L"no", NULL);
}

/* The icon a message box shows: the same picture as one of the system's icons. The icon's handle
 * belongs to the other process, whose icons this one cannot draw, so the screen is read where the
 * box shows it and compared with each system icon where that icon is opaque (drawn over two
 * backgrounds, an opaque pixel comes out the same on both). */
enum { kIconSize = 32 };
typedef DWORD TIconPixels[kIconSize * kIconSize];

/* A 32-bit bitmap of the icon's size cleared to `background`, with `icon` drawn on it or, without
 * one, the screen's pixels under the window `from_screen`, into `pixels`. */
static int paint(DWORD background, HICON icon, HWND from_screen, DWORD* pixels) {
  BITMAPINFO info;
  void* bits = NULL;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kIconSize;
  info.bmiHeader.biHeight = -kIconSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(NULL);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  int done = 0;
  if (bitmap) {
    HGDIOBJ previous = SelectObject(dc, bitmap);
    for (int i = 0; i < kIconSize * kIconSize; ++i) ((DWORD*)bits)[i] = background;
    if (icon) {
      done = DrawIconEx(dc, 0, 0, icon, kIconSize, kIconSize, 0, NULL, DI_NORMAL) != 0;
    } else {
      RECT place;
      HDC screen = GetDC(NULL);
      done = screen && GetWindowRect(from_screen, &place) &&
             BitBlt(dc, 0, 0, kIconSize, kIconSize, screen, place.left, place.top, SRCCOPY);
      if (screen) ReleaseDC(NULL, screen);
    }
    GdiFlush();
    for (int i = 0; i < kIconSize * kIconSize; ++i) pixels[i] = ((DWORD*)bits)[i] & 0xFFFFFF;
    SelectObject(dc, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  return done;
}

static int looks_like(const DWORD* shown, LPCWSTR system_id) {
  static TIconPixels dark, light;
  HICON icon = LoadIconW(NULL, system_id);
  if (!icon || !paint(0x000000, icon, NULL, dark) || !paint(0xFFFFFF, icon, NULL, light)) return 0;
  int opaque = 0;
  for (int i = 0; i < kIconSize * kIconSize; ++i) {
    if (dark[i] != light[i]) continue;
    if (dark[i] != shown[i]) return 0;
    ++opaque;
  }
  return opaque > kIconSize * kIconSize / 4;
}

static const char* icon_kind(HWND box) {
  static const struct {
    LPCWSTR id;
    const char* name;
  } kinds[] = {{IDI_HAND, "error"},
               {IDI_ASTERISK, "information"},
               {IDI_EXCLAMATION, "warning"},
               {IDI_QUESTION, "question"}};
  static TIconPixels shown;
  HWND child = NULL;
  while ((child = FindWindowExW(box, child, L"Static", NULL)) != NULL) {
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(child)) {
      continue;
    }
    DWORD_PTR icon = 0;
    if (!SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, ANSWER_WAIT_MS, &icon) ||
        !icon) {
      continue;
    }
    if (!paint(0, NULL, child, shown)) return "unreadable";
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
      if (looks_like(shown, kinds[i].id)) return kinds[i].name;
    }
    return "other";
  }
  return "none";
}

static BOOL CALLBACK put_child(HWND child, LPARAM parent) {
  static wchar_t name[256], text[TEXT_CHARS];
  if (GetParent(child) != (HWND)parent) return TRUE;
  GetClassNameW(child, name, 256);
  window_text(child, text);
  put_line("child", name, text);
  return TRUE;
}

/* The box's message, then its buttons (pass 1), whatever the order of its controls. */
struct box_pass {
  HWND box;
  int buttons;
};

static BOOL CALLBACK put_box_part(HWND child, LPARAM pass_arg) {
  static wchar_t name[256], text[TEXT_CHARS];
  const struct box_pass* pass = (const struct box_pass*)pass_arg;
  if (GetParent(child) != pass->box || !IsWindowVisible(child)) return TRUE;
  GetClassNameW(child, name, 256);
  window_text(child, text);
  if (pass->buttons && lstrcmpiW(name, L"Button") == 0) {
    put_line("button", text, NULL);
  } else if (!pass->buttons && lstrcmpiW(name, L"Static") == 0 &&
             (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    put_line("text", text, NULL);
  }
  return TRUE;
}

static void put_window(HWND window) {
  static wchar_t name[256], title[TEXT_CHARS];
  GetClassNameW(window, name, 256);
  window_text(window, title);
  if (is_message_box(window)) {
    put_line("box", title, NULL);
    if (g_ask_answers) put_answers(window);
    printf("icon\t%s\n", icon_kind(window));
    for (int buttons = 0; buttons < 2; ++buttons) {
      struct box_pass pass = {window, buttons};
      EnumChildWindows(window, put_box_part, (LPARAM)&pass);
    }
  } else {
    put_line("window", name, title);
    if (g_ask_answers) put_answers(window);
    EnumChildWindows(window, put_child, (LPARAM)window);
  }
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fputs("usage: window_reader EXE_NAME [answers]\n", stderr);
    return 2;
  }
  /* The lines go out as they are, LF and all. */
  _setmode(_fileno(stdout), _O_BINARY);
  g_ask_answers = argc > 2 && wcscmp(argv[2], L"answers") == 0;
  find_processes(argv[1]);
  EnumWindows(collect_window, 0);
  /* EnumWindows lists from the top down; the main windows first. */
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = g_window_count - 1; i >= 0; --i) {
      if (is_message_box(g_windows[i]) == pass) put_window(g_windows[i]);
    }
  }
  fflush(stdout);
  return g_window_count ? 0 : 1;
}
