#include "FrontEndWin32.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "Unit1.h"

namespace {

// The button answers to IDOK, so that Enter in the window presses it as it does in a dialog.
constexpr int kButtonId = IDOK;
constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr int kMainIconId = 1;

std::wstring Wide(StringView text) {
  return std::wstring(text.begin(), text.end());
}

// Dots per inch of the window's screen: GetDpiForWindow where the system has it (Windows 10),
// looked up at run time so that older systems still start; else the screen's text scaling.
int WindowDpi(HWND window) {
  using GetDpiForWindowProc = UINT(WINAPI*)(HWND);
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowProc>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    if (getDpiForWindow) {
      if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
    }
  }
  HDC dc = GetDC(window);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(window, dc);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

TFrontEndWin32::~TFrontEndWin32() {
  if (font_) DeleteObject(font_);
}

void TFrontEndWin32::ShowMessage(StringView text) {
  ShowBox(text, MB_OK);
}

void TFrontEndWin32::ShowErrorBox(StringView text) {
  ShowBox(text, MB_OK | MB_ICONERROR);
}

void TFrontEndWin32::CloseMainForm() {
  // The window closes once the running event handler has returned.
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void TFrontEndWin32::ShowBox(StringView text, UINT type) {
  MessageBoxW(window_, Wide(text).c_str(), Wide(title_).c_str(), type);
}

int TFrontEndWin32::Run(TForm1& form, int showCommand) {
  form_ = &form;
  if (!CreateMainWindow()) return 1;
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(button_);

  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    // The dialog manager gives the window Tab and Enter handling.
    if (window_ && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  form_ = nullptr;
  return static_cast<int>(message.wParam);
}

bool TFrontEndWin32::CreateMainWindow() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kMainIconId),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(kMainIconId), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&windowClass)) return false;

  // The default frame and placement; its own taskbar button.
  const DWORD style = WS_OVERLAPPEDWINDOW;
  const DWORD exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  window_ = CreateWindowExW(exStyle, kWindowClass, Wide(TForm1::Caption).c_str(), style,
                            CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, instance_, this);
  if (!window_) return false;

  // The measures are pixels at 96 dpi; the client area scales with the system's text scaling.
  dpi_ = WindowDpi(window_);
  RECT frame{0, 0, Scale(TForm1::ClientWidth), Scale(TForm1::ClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  font_ = CreateFontW(-Scale(TForm1::FontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, Wide(TForm1::FontName).c_str());
  // A label keeps its text on one line and grows to fit it where the system draws the font wider
  // than Tahoma does.
  HWND label = CreateControl(L"STATIC", TForm1::Label1, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0);
  if (label) FitToText(label, TForm1::Label1);
  // The first and only stop in the tab order.
  button_ = CreateControl(L"BUTTON", TForm1::btnExec, BS_PUSHBUTTON | WS_TABSTOP, kButtonId);
  return button_ != nullptr;
}

HWND TFrontEndWin32::CreateControl(const wchar_t* className, const TControlSpec& layout,
                                   DWORD style, int id) {
  HWND control = CreateWindowExW(
      0, className, Wide(layout.Caption).c_str(), WS_CHILD | WS_VISIBLE | style, Scale(layout.Left),
      Scale(layout.Top), Scale(layout.Width), Scale(layout.Height), window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  if (control && font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void TFrontEndWin32::FitToText(HWND control, const TControlSpec& layout) {
  HDC dc = GetDC(control);
  if (!dc) return;
  HGDIOBJ previous = SelectObject(dc, font_);
  const std::wstring text = Wide(layout.Caption);
  SIZE extent{};
  const bool measured =
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  if (measured && extent.cx > Scale(layout.Width)) {
    SetWindowPos(control, nullptr, 0, 0, extent.cx, std::max<int>(extent.cy, Scale(layout.Height)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

LRESULT TFrontEndWin32::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED && form_) {
        // A click while a run waits (its waits keep the window answering) is the run's own to
        // refuse; only the outermost click closes the window.
        const bool nested = std::exchange(running_, true);
        Application::HandleEvent([this] { form_->btnExecClick(nullptr); });
        running_ = nested;
        if (!nested && closeDeferred_) {
          closeDeferred_ = false;
          PostMessageW(window, WM_CLOSE, 0, 0);
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      // The window stays while a run goes on, which needs it for its boxes; a close asked for
      // meanwhile comes when the run ends.
      if (running_) {
        closeDeferred_ = true;
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // Coming back to the window puts the focus on its only control.
      if (button_) SetFocus(button_);
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      button_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TFrontEndWin32::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<TFrontEndWin32*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TFrontEndWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->HandleMessage(window, message, wParam, lParam);
}
