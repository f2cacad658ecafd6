#include "FrontEndWin32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "Unit1.h"

namespace {

// The button answers to IDOK, so that Enter in the window presses it as it does in a dialog.
constexpr int ButtonId = IDOK;
constexpr wchar_t WindowClassName[] = L"TForm1";
constexpr int MainIconId = 1;

std::wstring Wide(StringView Text) {
  return std::wstring(Text.begin(), Text.end());
}

// Dots per inch of the window's screen: GetDpiForWindow where the system has it (Windows 10),
// looked up at run time so that older systems still start; else the screen's text scaling.
int WindowDpi(HWND Window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    if (getDpiForWindow) {
      if (const UINT dpi = getDpiForWindow(Window)) return static_cast<int>(dpi);
    }
  }
  HDC dc = GetDC(Window);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(Window, dc);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

TFrontEndWin32::~TFrontEndWin32() {
  if (FFont) DeleteObject(FFont);
}

void TFrontEndWin32::ShowMessage(StringView Text) {
  ShowBox(Text, MB_OK);
}

void TFrontEndWin32::ShowErrorBox(StringView Text) {
  ShowBox(Text, MB_OK | MB_ICONERROR);
}

void TFrontEndWin32::CloseMainForm() {
  // The window closes once the running event handler has returned.
  if (FWindow) PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

void TFrontEndWin32::ShowBox(StringView Text, UINT Type) {
  MessageBoxW(FWindow, Wide(Text).c_str(), Wide(FTitle).c_str(), Type);
}

int TFrontEndWin32::Run(TForm1& Form, int ShowCommand) {
  FForm = &Form;
  if (!CreateMainWindow()) return 1;
  ShowWindow(FWindow, ShowCommand);
  UpdateWindow(FWindow);
  SetFocus(FButton);

  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    // The dialog manager gives the window Tab and Enter handling.
    if (FWindow && IsDialogMessageW(FWindow, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  FForm = nullptr;
  return static_cast<int>(message.wParam);
}

bool TFrontEndWin32::CreateMainWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = FInstance;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(FInstance, MAKEINTRESOURCEW(MainIconId),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(FInstance, MAKEINTRESOURCEW(MainIconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = WindowClassName;
  if (!RegisterClassExW(&windowClass)) return false;

  // The default frame and placement; its own taskbar button.
  const DWORD style = WS_OVERLAPPEDWINDOW;
  const DWORD exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  FWindow = CreateWindowExW(exStyle, WindowClassName, Wide(TForm1::Caption).c_str(), style,
                            CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, FInstance, this);
  if (!FWindow) return false;

  // The measures are pixels at 96 dpi; the client area scales with the system's text scaling.
  FDpi = WindowDpi(FWindow);
  RECT frame{0, 0, Scale(TForm1::ClientWidth), Scale(TForm1::ClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  SetWindowPos(FWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  FFont = CreateFontW(-Scale(TForm1::FontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, Wide(TForm1::FontName).c_str());
  // A label keeps its text on one line and grows to fit it where the system draws the font wider
  // than Tahoma does.
  HWND label = CreateControl(L"STATIC", TForm1::Label1, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0);
  if (label) FitToText(label, TForm1::Label1);
  // The first and only stop in the tab order.
  FButton = CreateControl(L"BUTTON", TForm1::btnExec, BS_PUSHBUTTON | WS_TABSTOP, ButtonId);
  return FButton != nullptr;
}

HWND TFrontEndWin32::CreateControl(const wchar_t* ClassName, const TControlSpec& Layout,
                                   DWORD Style, int Id) {
  HWND control = CreateWindowExW(
      0, ClassName, Wide(Layout.Caption).c_str(), WS_CHILD | WS_VISIBLE | Style, Scale(Layout.Left),
      Scale(Layout.Top), Scale(Layout.Width), Scale(Layout.Height), FWindow,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), FInstance, nullptr);
  if (control && FFont) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  return control;
}

void TFrontEndWin32::FitToText(HWND Control, const TControlSpec& Layout) {
  HDC dc = GetDC(Control);
  if (!dc) return;
  HGDIOBJ previous = SelectObject(dc, FFont);
  const std::wstring text = Wide(Layout.Caption);
  SIZE extent{};
  const bool measured =
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(Control, dc);
  if (measured && extent.cx > Scale(Layout.Width)) {
    SetWindowPos(Control, nullptr, 0, 0, extent.cx, std::max<int>(extent.cy, Scale(Layout.Height)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LRESULT TFrontEndWin32::HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_COMMAND:
      if (LOWORD(WParam) == ButtonId && HIWORD(WParam) == BN_CLICKED && FForm) {
        // A click while a run waits (its waits keep the window answering) is the run's own to
        // refuse; only the outermost click closes the window.
        const bool nested = std::exchange(FRunning, true);
        Application::HandleEvent([this] { FForm->btnExecClick(nullptr); });
        FRunning = nested;
        if (!nested && FCloseDeferred) {
          FCloseDeferred = false;
          PostMessageW(Window, WM_CLOSE, 0, 0);
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      // The window stays while a run goes on, which needs it for its boxes; a close asked for
      // meanwhile comes when the run ends.
      if (FRunning) {
        FCloseDeferred = true;
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // Coming back to the window puts the focus on its only control.
      if (FButton) SetFocus(FButton);
      return 0;
    case WM_DESTROY:
      FWindow = nullptr;
      FButton = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

LRESULT CALLBACK TFrontEndWin32::WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                            LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    auto* self =
        static_cast<TFrontEndWin32*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
    self->FWindow = Window;
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TFrontEndWin32*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(Window, Message, WParam, LParam);
  return self->HandleMessage(Window, Message, WParam, LParam);
}
