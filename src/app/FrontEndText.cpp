#include "FrontEndText.h"

#include <istream>
#include <ostream>
#include <string>

#include "FrontEndCommon.h"
#include "Unit1.h"

TFrontEndText::TFrontEndText(std::istream& in, std::ostream& out, String title)
    : in_(in), out_(out), title_(std::move(title)) {}

void TFrontEndText::ShowMessage(StringView text) {
  ShowBox("", text);
}

void TFrontEndText::ShowErrorBox(StringView text) {
  ShowBox("[エラー] ", text);
}

void TFrontEndText::CloseMainForm() {
  closed_ = true;
}

void TFrontEndText::ShowBox(std::string_view marker, StringView text) {
  out_ << "-- " << DisplayUtf8(title_) << " --\n"
       << marker << DisplayUtf8(text) << "\n[OK]" << std::endl;
  // At the end of the input the box counts as closed, as by its close button.
  WaitForEnter();
}

bool TFrontEndText::WaitForEnter() {
  std::string line;
  return static_cast<bool>(std::getline(in_, line));
}

void TFrontEndText::Run(TForm1& form) {
  out_ << "== " << DisplayUtf8(TForm1::Caption) << " ==\n"
       << DisplayUtf8(TForm1::Label1.Caption) << '\n';
  while (!closed_) {
    out_ << '[' << DisplayUtf8(TForm1::btnExec.Caption) << ']' << std::endl;
    if (!WaitForEnter()) break;
    Application::HandleEvent([&] { form.btnExecClick(nullptr); });
  }
}
