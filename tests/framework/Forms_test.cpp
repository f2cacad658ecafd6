/*
 * Checks how errors and messages reach the user: ErrorBoxText finishes the text, HandleEvent turns
 * exceptions into error boxes, and a FakeFrontEnd records what is shown. The tests declare the
 * fake before they show something, since calls reach it without being handed it. The last test
 * declares none and expects a throw.
 */
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/FakeFrontEnd.h"

namespace {

// The last UTF-16 unit is compared by its value, not by whether it is punctuation, so 。 (U+3002)
// gains a second stop. An empty text has no last unit and stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersAboveTheFullStop) {
  struct Case {
    const char16_t* message;
    const char16_t* shown;
  } cases[] = {
      {u"C:\\A\\DRKANYO.INI に書き込めません", u"C:\\A\\DRKANYO.INI に書き込めません."},
      {u"ends with a letter", u"ends with a letter."},
      {u"already a full stop.", u"already a full stop."},
      {u"a hyphen -", u"a hyphen -"},       // U+002D is below the full stop
      {u"a slash /", u"a slash /."},        // U+002F is above it
      {u"文末が句点。", u"文末が句点。."},  // the ideographic full stop is not U+002E
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Application::ErrorBoxText(c.message), c.shown) << StringToUtf8(c.message);
  }
}

TEST(HandleEvent, ShowsTheErrorOfTheHandlerInTheErrorBoxAndGoesOn) {
  FakeFrontEnd ui;
  Application::HandleEvent([] { throw EArgumentException(SInvalidPathChars); });
  Application::HandleEvent([] { throw std::runtime_error("out of memory"); });
  bool ran = false;
  Application::HandleEvent([&] { ran = true; });
  EXPECT_TRUE(ran);
  // Stops the test here on a wrong count, as the indexing below would read past the end.
  ASSERT_EQ(ui.Events().size(), 2u);
  EXPECT_EQ(ui.Events()[0],
            (FakeFrontEnd::Event{FakeFrontEnd::Kind::Error, u"パスに無効な文字が含まれています."}));
  EXPECT_EQ(ui.Events()[1], (FakeFrontEnd::Event{FakeFrontEnd::Kind::Error, u"out of memory."}));
}

TEST(Forms, MessageAndCloseGoToTheInstalledFrontEnd) {
  FakeFrontEnd ui;
  // The form lives on the stack, so it is given no owner that would delete it.
  TForm form(nullptr);
  ShowMessage(u"hello");
  form.Close();
  EXPECT_EQ(ui.Events(), (std::vector<FakeFrontEnd::Event>{{FakeFrontEnd::Kind::Message, u"hello"},
                                                           {FakeFrontEnd::Kind::Close, u""}}));
}

TEST(Forms, WithoutAFrontEndShowingIsAProgrammingError) {
  EXPECT_THROW(ShowMessage(u"nobody sees this"), std::logic_error);
}

}  // namespace
