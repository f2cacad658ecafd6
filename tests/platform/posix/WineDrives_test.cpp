// The drives of a Wine prefix as Wine looks at its dosdevices entries: which entry is a drive
// that is counted, which one maps the paths of its letter, and which drive holds a path.
#include "wineprefix/WineDrives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/TempPrefix.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::posix;
using testprefix::TempPrefix;
using testprefix::WriteFile;

// One kind of entry for the letter D, and what it makes of the letter.
struct EntryCase {
  const char* what;
  // A plain function pointer, so a case's lambda can capture nothing; whatever it needs must come
  // from the two folders passed in.
  void (*make)(const fs::path& devices, const fs::path& roots);
  bool link;         // DriveLink: a drive Wine counts
  // When not null it must name something that exists, since the test passes it to fs::canonical,
  // which throws otherwise. It may climb out of the roots folder, as "../dosdevices/d:" does to
  // name the entry itself.
  const char* root;  // DriveRoot, under the roots folder; null: none
  bool device;       // DeviceEntry
};

// GoogleTest finds this by argument-dependent lookup and prints the case's words in place of its
// raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.what;
}

class WineDriveEntries : public testing::TestWithParam<EntryCase> {
 protected:
  TempPrefix prefix;
};

TEST_P(WineDriveEntries, AreSeenAsWineSeesThem) {
  const EntryCase& c = GetParam();
  const fs::path devices = prefix.Dir() / "dosdevices";
  const fs::path roots = prefix.Dir() / "roots";
  // The targets must exist before the entry is made and resolved. "gone" is left out on purpose: a
  // link to it dangles.
  for (const char* name : {"lower", "upper", "device"}) fs::create_directories(roots / name);
  WriteFile(roots / "file", "x");
  c.make(devices, roots);
  // Both cases of the letter must give the same answers, those of the lower-case entry.
  for (const char16_t letter : {u'd', u'D'}) {
    // The path of the link itself is expected, not its target, so a dangling link still gives
    // "d:".
    EXPECT_EQ(DriveLink(letter), c.link ? std::optional(devices / "d:") : std::nullopt);
    // The root is expected with all links resolved, so the expected side is made canonical too,
    // and only when the case names a root.
    EXPECT_EQ(DriveRoot(letter),
              c.root ? std::optional(fs::canonical(roots / c.root)) : std::nullopt);
    EXPECT_EQ(DeviceEntry(letter), c.device ? std::optional(devices / "d::") : std::nullopt);
  }
}

// The last three values of a case are the expected answers of DriveLink, DriveRoot and
// DeviceEntry. For the link to itself, true, nullptr, false means the entry counts as a drive
// though it resolves to no folder.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WineDriveEntries,
    testing::Values(
        EntryCase{
            "a link to a folder",
            [](const fs::path& d, const fs::path& r) { fs::create_symlink(r / "lower", d / "d:"); },
            true, "lower", false},
        EntryCase{"an upper-case link beside the lower-case one",
                  [](const fs::path& d, const fs::path& r) {
                    fs::create_symlink(r / "lower", d / "d:");
                    // It points to a different folder, so taking this entry by mistake would show
                    // as the root "upper".
                    fs::create_symlink(r / "upper", d / "D:");
                  },
                  true, "lower", false},
        EntryCase{
            "an upper-case link alone",
            [](const fs::path& d, const fs::path& r) { fs::create_symlink(r / "upper", d / "D:"); },
            false, nullptr, false},
        EntryCase{
            "a dangling link",
            [](const fs::path& d, const fs::path& r) { fs::create_symlink(r / "gone", d / "d:"); },
            true, nullptr, false},
        EntryCase{
            "a link to a file",
            [](const fs::path& d, const fs::path& r) { fs::create_symlink(r / "file", d / "d:"); },
            true, nullptr, false},
        EntryCase{"a link to itself",
                  [](const fs::path& d, const fs::path&) { fs::create_symlink("d:", d / "d:"); },
                  true, nullptr, false},
        EntryCase{"a plain folder, which maps paths but is not counted",
                  [](const fs::path& d, const fs::path&) { fs::create_directories(d / "d:"); },
                  false, "../dosdevices/d:", false},
        EntryCase{"a plain file",
                  [](const fs::path& d, const fs::path&) { WriteFile(d / "d:", "x"); }, false,
                  nullptr, false},
        EntryCase{
            "a device entry alone, dangling",
            [](const fs::path& d, const fs::path& r) { fs::create_symlink(r / "gone", d / "d::"); },
            false, nullptr, true},
        EntryCase{"a device entry under a drive",
                  [](const fs::path& d, const fs::path& r) {
                    fs::create_symlink(r / "lower", d / "d:");
                    // A target other than the drive's, so a mix-up of "d:" and "d::" would change
                    // the root.
                    fs::create_symlink(r / "device", d / "d::");
                  },
                  true, "lower", true},
        EntryCase{"an upper-case device entry",
                  [](const fs::path& d, const fs::path& r) {
                    fs::create_symlink(r / "device", d / "D::");
                  },
                  false, nullptr, false}));

TEST(WineDrives, OnlyLettersHaveEntries) {
  TempPrefix prefix;
  EXPECT_EQ(DriveEntry(u'c'), prefix.Dir() / "dosdevices" / "c:");
  EXPECT_EQ(DriveEntry(u'C'), prefix.Dir() / "dosdevices" / "c:");
  // '@' and '[' are the direct neighbours of 'A' and 'Z' and catch a range that is off by one;
  // U+00C4 is a letter, but not one from A to Z.
  for (const char16_t other : {u'@', u'[', u'1', u':', u'\u00C4'}) {
    EXPECT_EQ(DriveEntry(other), std::nullopt);
    EXPECT_EQ(DriveRoot(other), std::nullopt);
    EXPECT_EQ(DriveLink(other), std::nullopt);
    EXPECT_EQ(DeviceEntry(other), std::nullopt);
  }
}

// The deepest root holds a path, the lowest letter among drives of one root; a plain folder named
// as a drive holds paths, but not among the drives that Wine counts.
TEST(WineDrives, TheDeepestRootHoldsAPath) {
  TempPrefix prefix;
  const fs::path outer = prefix.Dir() / "outer";
  const fs::path inner = outer / "inner";
  fs::create_directories(inner / "deeper");
  // The letters are added out of order, so the order of creation cannot pass for the order of
  // letters.
  prefix.AddDrive('f', outer);
  prefix.AddDrive('e', inner);
  prefix.AddDrive('g', inner);
  // A real folder instead of a link, which makes h: a drive that maps paths but is not counted.
  fs::create_directories(prefix.Dir() / "dosdevices" / "h:" / "sub");
  const fs::path plain = fs::canonical(prefix.Dir() / "dosdevices" / "h:");

  const auto held = DriveHolding(fs::canonical(inner / "deeper"));
  // Stops the test here if no drive was found, as the next lines dereference the result.
  ASSERT_TRUE(held);
  // F, E and G all lie above "deeper"; inner is deeper than outer, which rules out F, and E comes
  // before G. The letter comes back in upper case though the drive was added as 'e'.
  EXPECT_EQ(held->letter, u'E');
  EXPECT_EQ(held->root, fs::canonical(inner));
  // A root holds itself, and the drives on inner, below it, do not count. On an empty result
  // value() throws, which fails the test.
  EXPECT_EQ(DriveHolding(fs::canonical(outer)).value().letter, u'F');
  EXPECT_EQ(DriveHolding(plain / "sub").value().letter, u'H');
  // With true as the second argument only counted drives are asked, so h: drops out and no other
  // drive holds the folder.
  EXPECT_EQ(DriveHolding(plain / "sub", true), std::nullopt);
  EXPECT_EQ(DriveHolding(fs::path("/nowhere/else"), true), std::nullopt);
}

}  // namespace
