// A host for runs without window (quiet runs, checks): keeps what the run printed, has no log
// and no window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ToolRun.h"
#include "base/ssExcept.h"

class PrintingHost final : public TToolHost {
 public:
  void Out(std::string_view text) override { out += text; }
  void Err(std::string_view text) override { err += text; }
  std::unique_ptr<TRunLog> OpenLog(StringView /*path*/) override {
    throw Exception(u"no log in these runs");
  }
  int RunWindow(const std::function<void(TForm1&)>& /*prepare*/) override { return -1; }
  String ComputerName() override { return u"PC"; }
  String UserName() override { return u"user"; }

  std::string out, err;
};
