// A scripted front end: records every message box and close, in order, as the user would see them.
#pragma once

#include <functional>
#include <vector>

#include "base/ssText.h"
#include "platform/FrontEnd.h"
#include "platform/Seam.h"

class FakeFrontEnd : public platform::IFrontEnd {
 public:
  enum class Kind { Message, Error, Close };
  struct Event {
    Kind kind;
    String text;
    bool operator==(const Event&) const = default;
  };

  void ShowMessage(StringView text) override { Record(Kind::Message, text); }
  void ShowErrorBox(StringView text) override { Record(Kind::Error, text); }
  void CloseMainForm() override { Record(Kind::Close, u""); }

  const std::vector<Event>& Events() const { return events_; }
  // Runs when a box is shown, before it is "closed" by the user: lets a test act mid-run.
  std::function<void(const Event&)> OnShow;

 private:
  void Record(Kind kind, StringView text) {
    events_.push_back({kind, String(text)});
    if (OnShow) OnShow(events_.back());
  }

  std::vector<Event> events_;
  platform::ScopedService<platform::IFrontEnd> installed_{*this};
};
