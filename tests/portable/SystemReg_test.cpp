// Wine's registry text read straight from memory: links, cut files and arbitrary bytes.
#include "portable/SystemReg.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/RegistryText.h"

namespace {

using platform::posix::SystemReg;
using testsupport::kHeader64;
using testsupport::LinkTarget;
using testsupport::Utf16;
using Bytes = std::vector<uint8_t>;

// A chain of links resolves up to its maximum depth; past it the key does not exist.
TEST(SystemRegText, ALinkChainEndsAtItsMaximumDepth) {
  const struct Case {
    int links;
    bool exists;
  } cases[] = {{1, true}, {15, true}, {16, true}, {17, false}, {40, false}};
  for (const auto& c : cases) {
    // Chain\L0 -> Chain\L1 -> ... -> Chain\L<links>, a plain key holding a value.
    std::string file = kHeader64;
    for (int i = 0; i < c.links; ++i) {
      file += "[Chain\\\\L" + std::to_string(i) + "] 1\n#link\n\"SymbolicLinkValue\"=" +
              LinkTarget("\\Registry\\Machine\\Chain\\L" + std::to_string(i + 1)) + "\n";
    }
    file += "[Chain\\\\L" + std::to_string(c.links) + "] 1\n\"End\"=dword:00000001\n";
    const SystemReg reg = SystemReg::Parse(file);
    const SystemReg::Node key = reg.Find(u"Chain\\L0");
    EXPECT_EQ(key != SystemReg::kNone, c.exists) << c.links << " links";
    if (key != SystemReg::kNone) {
      EXPECT_NE(reg.FindValue(key, u"End"), nullptr) << c.links;
    }
  }
}

// A link whose target passes through the link itself, at once or through further links, leads
// nowhere wherever the repeat stands in the path; a link followed again only after its first
// resolution ended (Twice\B twice in one path) resolves each time.
TEST(SystemRegText, ALinkWithinItsOwnTargetLeadsNowhere) {
  auto link = [](const std::string& key, const std::string& target) {
    return "[" + key +
           "] 1\n#link\n\"SymbolicLinkValue\"=" + LinkTarget("\\Registry\\Machine\\" + target) +
           "\n";
  };
  const SystemReg reg = SystemReg::Parse(
      std::string(kHeader64) + link("Self", "Self") + link("Middle", "Middle\\Below") +
      link("Via\\\\One", "Via\\Two\\Below") + link("Via\\\\Two", "Via\\One") +
      link("Twice\\\\A", "Twice\\B\\B") + link("Twice\\\\B", "Twice"));
  for (StringView path : {u"Self", u"Middle", u"Via\\One", u"Via\\Two"}) {
    EXPECT_EQ(reg.Find(path), SystemReg::kNone) << StringToUtf8(path);
  }
  ASSERT_NE(reg.Find(u"Twice"), SystemReg::kNone);
  EXPECT_EQ(reg.Find(u"Twice\\A"), reg.Find(u"Twice"));
}

// Links whose targets pass through several further links multiply the work of a lookup; a
// lookup follows a bounded number of links in all, so such a key resolves only while it stays
// under the bound, and a deep fan-out ends at once instead of taking exponential time.
TEST(SystemRegText, LinksThatFanOutAreBoundedPerLookup) {
  // Fan\L<i> names Fan\L<i+1>\L<i+1>\L<i+1>; Fan\L14 names Fan itself. Resolving L<i> follows
  // (3^(15-i) - 1) / 2 links.
  std::string file = std::string(kHeader64) + "[Fan] 1\n\"Here\"=dword:00000001\n";
  for (int i = 0; i < 14; ++i) {
    const std::string next = "\\L" + std::to_string(i + 1);
    file += "[Fan\\\\L" + std::to_string(i) + "] 1\n#link\n\"SymbolicLinkValue\"=" +
            LinkTarget("\\Registry\\Machine\\Fan" + next + next + next) + "\n";
  }
  file += "[Fan\\\\L14] 1\n#link\n\"SymbolicLinkValue\"=" + LinkTarget("\\Registry\\Machine\\Fan") +
          "\n";
  const SystemReg reg = SystemReg::Parse(file);
  const SystemReg::Node fan = reg.Find(u"Fan");
  ASSERT_NE(fan, SystemReg::kNone);
  const struct Case {
    const char16_t* path;
    bool exists;
  } cases[] = {
      {u"Fan\\L14", true},   // 1 link
      {u"Fan\\L13", true},   // 4
      {u"Fan\\L12", true},   // 13
      {u"Fan\\L11", true},   // 40
      {u"Fan\\L10", false},  // 121
      {u"Fan\\L0", false},   // 7,174,453
  };
  for (const auto& c : cases) {
    const SystemReg::Node key = reg.Find(c.path);
    EXPECT_EQ(key != SystemReg::kNone, c.exists) << StringToUtf8(c.path);
    if (c.exists) {
      EXPECT_EQ(key, fan) << StringToUtf8(c.path);
    }
  }
  // The budget is per lookup: a failed lookup leaves the next one its whole budget.
  EXPECT_EQ(reg.Find(u"Fan\\L11"), fan);
}

TEST(SystemRegText, ATruncatedFileKeepsWhatCameBeforeTheCut) {
  const std::string file = std::string(kHeader64) +
                           "[Software\\\\A] 1\n"
                           "\"S\"=str(2):\"%SystemRoot%\\\\x\\x3042\"\n"
                           "\"H\"=hex:00,01,\\\n  02\n"
                           "[Software\\\\B\\\\C] 1\n"
                           "\"D\"=dword:00000007\n";
  const struct Case {
    const char16_t* path;
    const char16_t* name;
    Bytes data;
    size_t end;  // where the value's last line ends
  } cases[] = {
      {u"Software\\A", u"S", Utf16(u"%SystemRoot%\\x\u3042"), file.find("\n\"H\"") + 1},
      {u"Software\\A", u"H", {0, 1, 2}, file.find("\n[Software\\\\B") + 1},
      {u"Software\\B\\C", u"D", {7, 0, 0, 0}, file.size()},
  };
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    const SystemReg reg = SystemReg::Parse(std::string_view(file).substr(0, cut));
    for (const auto& c : cases) {
      const SystemReg::Node key = reg.Find(c.path);
      const platform::posix::RegValue* value =
          key == SystemReg::kNone ? nullptr : reg.FindValue(key, c.name);
      // A value is there whole once its lines are, and not at all before.
      EXPECT_EQ(value != nullptr, cut >= c.end) << StringToUtf8(c.name) << " cut at " << cut;
      if (value) {
        EXPECT_EQ(value->data, c.data) << StringToUtf8(c.name) << " cut at " << cut;
      }
    }
  }
}

TEST(SystemRegText, ArbitraryBytesNeverBreakTheReader) {
  std::mt19937 random(20161001);
  const std::string alphabet = "[]\"@=\\:,()#;\n\r\t x0123456789abcdefhexdwordstr\xe3\x81\x82\xff";
  for (int round = 0; round < 300; ++round) {
    std::string file = "WINE REGISTRY Version 2\n";
    const size_t length = random() % 400;
    for (size_t i = 0; i < length; ++i) {
      file.push_back(round % 2 ? static_cast<char>(random())
                               : alphabet[random() % alphabet.size()]);
    }
    const SystemReg reg = SystemReg::Parse(file);
    for (const String& name : reg.SubKeyNames(SystemReg::kRoot)) {
      EXPECT_NE(reg.Find(name), SystemReg::kNone);
    }
  }
}

}  // namespace
