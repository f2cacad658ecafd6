#include "FrontEndText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "FrontEndCommon.h"
#include "Unit1.h"
#include "app/ControlCharacterCases.h"
#include "app/InstalledProduct.h"

namespace {

// What a box prints for `text`, closed by one Enter.
std::string PrintedBox(StringView text, String title = u"DR4Recovery") {
  std::istringstream in("\n");
  std::ostringstream out;
  TFrontEndText(in, out, std::move(title)).ShowMessage(text);
  return out.str();
}

std::string Box(const std::string& text) {
  return "-- DR4Recovery --\n" + text + "\n[OK]\n";
}

// A box's own line breaks (CR LF, as the tool writes them) print as line feeds; any other line
// break, which only a name or a path can bring, prints as a blank and cannot start a line that
// looks like the tool's.
TEST(FrontEndText, ABoxKeepsItsOwnLineBreaksAndBlanksAnyOther) {
  const struct {
    const char16_t* text;
    const char* printed;
  } cases[] = {
      {Unit1::DoneMessage, "回避処理が正常に終了しました。\nＤＲ４を起動してください。"},
      {u"a\nb", "a b"},
      {u"a\rb", "a b"},
      {u"a\n\rb", "a  b"},
      {u"a\r\r\nb", "a \nb"},
      {u"a\r\n\nb\r\n", "a\n b\n"},
      {u"C:\\x\n[OK]\n-- DR4Recovery --", "C:\\x [OK] -- DR4Recovery --"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(PrintedBox(c.text), Box(c.printed));
  }
}

TEST(FrontEndText, EachControlCharacterInABoxOrTitlePrintsAsOneBlank) {
  for (const char16_t c : BlankedCharacters()) {
    if (c == u'\r') continue;  // the first half of a line break: the case above
    SCOPED_TRACE(CodePoint(c));
    const String x(1, c);
    EXPECT_EQ(PrintedBox(u"D:\\データ" + x + u"𠮷\\DRKANYO.INI\r\n" + x + x + u"経理",
                         u"DR4" + x + u"Recovery"),
              "-- DR4 Recovery --\nD:\\データ 𠮷\\DRKANYO.INI\n  経理\n[OK]\n");
  }
}

TEST(FrontEndText, TextBesideTheControlCharactersPrintsAsItIs) {
  for (const StringView kept : kKeptTexts) {
    const std::string utf8 = StringToUtf8(kept);
    SCOPED_TRACE(utf8);
    EXPECT_EQ(PrintedBox(kept, String(kept)), "-- " + utf8 + " --\n" + utf8 + "\n[OK]\n");
  }
}

// Through the window: a database folder from the settings file with a terminal's escape
// introducer (CSI, U+009B) and a bidirectional override in it is named in the error box as blanks.
class FrontEndTextRun : public testing::Test, protected InstalledProduct {};

TEST_F(FrontEndTextRun, AFolderInTheErrorBoxPrintsItsControlCharactersAsBlanks) {
  profiles.SetString(kSetupIni, u"DB1", u"DbFolder", u"D:\\データ\u009B2J\u202E𠮷")
      .FailWritesTo(u"D:\\データ\u009B2J\u202E𠮷\\DRKANYO.INI");
  std::istringstream in("\n\n\n");
  std::ostringstream out;
  TFrontEndText frontEnd(in, out, u"DR4Recovery");
  EXPECT_EQ(RunMainForm(frontEnd, nullptr), 0);
  EXPECT_EQ(out.str(),
            "== ＤＲ４復旧ツール ==\nＤＲ４[2016年10月版]が起動できない現象を復旧します。\n"
            "[実行]\n" +
                Box("平成28年 9月29日付Karvik Newsでご報告の現象の回避処理を行います。") +
                Box("[エラー] D:\\データ 2J 𠮷\\DRKANYO.INI に書き込めません.") + "[実行]\n");
}

}  // namespace
