#include "FrontEndText.h"

#include <istream>
#include <ostream>
#include <string>

#include "ControlCharacters.h"
#include "FrontEndCommon.h"
#include "Unit1.h"

namespace {

// A line of the window on the terminal.
std::string Line(StringView Text) {
  return StringToUtf8(BlankControlCharacters(Text));
}

// A box's text on the terminal: the line breaks the tool put into it become line feeds; every
// other control character, line breaks from names and paths among them, becomes a blank.
std::string BoxText(StringView Text) {
  return DisplayUtf8(BlankControlCharacters(Text, TLineBreaks::KeepCrLf));
}

}  // namespace

TFrontEndText::TFrontEndText(std::istream& In, std::ostream& Out, String Title)
    : FIn(In), FOut(Out), FTitle(std::move(Title)) {}

void TFrontEndText::ShowMessage(StringView Text) {
  ShowBox("", Text);
}

void TFrontEndText::ShowErrorBox(StringView Text) {
  ShowBox("[エラー] ", Text);
}

void TFrontEndText::CloseMainForm() {
  FClosed = true;
}

void TFrontEndText::ShowBox(std::string_view Marker, StringView Text) {
  FOut << "-- " << Line(FTitle) << " --\n" << Marker << BoxText(Text) << "\n[OK]" << std::endl;
  // At the end of the input the box counts as closed, as by its close button.
  WaitForEnter();
}

bool TFrontEndText::WaitForEnter() {
  std::string line;
  return static_cast<bool>(std::getline(FIn, line));
}

void TFrontEndText::Run(TForm1& Form) {
  FOut << "== " << Line(TForm1::Caption) << " ==\n" << Line(TForm1::Label1.Caption) << '\n';
  while (!FClosed) {
    FOut << '[' << Line(TForm1::btnExec.Caption) << ']' << std::endl;
    if (!WaitForEnter()) break;
    Application::HandleEvent([&] { Form.btnExecClick(nullptr); });
  }
}
