#include "vcl/Forms.h"

#include <stdexcept>

#include "platform/FrontEnd.h"
#include "platform/Seam.h"

namespace platform {

IFrontEnd& IFrontEnd::Native() {
  throw std::logic_error("no front end is installed");
}

}  // namespace platform

void TForm::Close() {
  platform::Get<platform::IFrontEnd>().CloseMainForm();
}

void ShowMessage(StringView Text) {
  platform::Get<platform::IFrontEnd>().ShowMessage(Text);
}

namespace Application {

String ErrorBoxText(StringView Message) {
  String text(Message);
  if (!text.empty() && text.back() > u'.') text.push_back(u'.');
  return text;
}

void ShowException(const Exception& E) {
  platform::Get<platform::IFrontEnd>().ShowErrorBox(ErrorBoxText(E.Message()));
}

void HandleEvent(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const Exception& e) {
    ShowException(e);
  } catch (const std::exception& e) {
    // Errors of the run-time itself (out of memory and the like) reach the user the same way.
    ShowException(Exception(Utf8ToString(e.what())));
  }
}

}  // namespace Application
