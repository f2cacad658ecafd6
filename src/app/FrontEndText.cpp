#include "FrontEndText.h"

#include <istream>
#include <ostream>
#include <string>

#include "ControlCharacters.h"
#include "FrontEndCommon.h"
#include "Unit1.h"

namespace {

// A line of the window on the terminal.
std::string Line(StringView text) {
  return StringToUtf8(BlankControlCharacters(text));
}

// A box's text on the terminal: the line breaks the tool put into it become line feeds; every
// other control character, line breaks from names and paths among them, becomes a blank.
std::string BoxText(StringView text) {
  return DisplayUtf8(BlankControlCharacters(text, TLineBreaks::KeepCrLf));
}

}  // namespace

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
  out_ << "-- " << Line(title_) << " --\n" << marker << BoxText(text) << "\n[OK]" << std::endl;
  // At the end of the input the box counts as closed, as by its close button.
  WaitForEnter();
}

bool TFrontEndText::WaitForEnter() {
  std::string line;
  return static_cast<bool>(std::getline(in_, line));
}

void TFrontEndText::Run(TForm1& form) {
  out_ << "== " << Line(TForm1::Caption) << " ==\n" << Line(TForm1::Label1.Caption) << '\n';
  while (!closed_) {
    out_ << '[' << Line(TForm1::btnExec.Caption) << ']' << std::endl;
    if (!WaitForEnter()) break;
    Application::HandleEvent([&] { form.btnExecClick(nullptr); });
  }
}
