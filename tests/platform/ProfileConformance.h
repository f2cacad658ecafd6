// What every profile service must answer alike, the native one of each platform and the unit
// tests' fake, for files that the service itself writes: written once, instantiated for each with
// a world that gives file names in a folder of the test's own. (What a write leaves in the bytes
// of a file, the backend tests of each platform prove.)
//
// A world W gives:
//   platform::IProfile& Profile();
//   String PathOf(StringView name);      a file of that name in an existing folder, not there yet
//   String InMissingFolder();            a file in a folder that does not exist
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Profile.h"

namespace conformance {

template <class World>
class ProfileConformance : public testing::Test {
 protected:
  platform::IProfile& Profile() { return world.Profile(); }

  void Write(StringView name, StringView section, StringView key, StringView value) {
    ASSERT_TRUE(Profile().WriteString(world.PathOf(name), section, key, value))
        << StringToUtf8(section) << " " << StringToUtf8(key);
  }
  String Read(StringView name, StringView section, StringView key,
              StringView defaultValue = u"(default)") {
    return Profile().ReadString(world.PathOf(name), section, key, defaultValue);
  }

  World world;
};

TYPED_TEST_SUITE_P(ProfileConformance);

TYPED_TEST_P(ProfileConformance, AWriteCreatesTheFileAndItsSection) {
  EXPECT_THAT(this->Profile().SectionNames(this->world.PathOf(u"a.ini")), testing::IsEmpty());
  this->Write(u"a.ini", u"Control", u"K", u"1");
  // A flush answers FALSE after flushing, whether or not the file exists, so only what is read
  // back tells.
  EXPECT_FALSE(this->Profile().Flush(this->world.PathOf(u"a.ini")));
  EXPECT_FALSE(this->Profile().Flush(this->world.PathOf(u"none.ini")));
  EXPECT_THAT(this->Profile().SectionNames(this->world.PathOf(u"a.ini")),
              testing::ElementsAre(u"Control"));
  EXPECT_EQ(this->Read(u"a.ini", u"Control", u"K"), u"1");
}

TYPED_TEST_P(ProfileConformance, WhatIsMissingAnswersTheDefault) {
  this->Write(u"a.ini", u"Control", u"K", u"1");
  const struct Case {
    const char16_t* file;
    const char16_t* section;
    const char16_t* key;
  } cases[] = {
      {u"a.ini", u"Control", u"L"},
      {u"a.ini", u"Other", u"K"},
      {u"none.ini", u"Control", u"K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.file) + u" " + c.section + u" " + c.key));
    EXPECT_EQ(this->Read(c.file, c.section, c.key), u"(default)");
    EXPECT_EQ(this->Read(c.file, c.section, c.key, u""), u"");
  }
}

// Sections and keys are found without regard to case; a write to one that exists replaces its
// value where it stands, and a new one comes after the others.
TYPED_TEST_P(ProfileConformance, AWriteReplacesAnExistingValueAndAppendsANewOne) {
  this->Write(u"a.ini", u"B", u"k", u"1");
  this->Write(u"a.ini", u"A", u"x", u"2");
  this->Write(u"a.ini", u"b", u"K", u"3");
  this->Write(u"a.ini", u"B", u"l", u"4");
  this->Write(u"a.ini", u"データ", u"キー", u"値");
  EXPECT_THAT(this->Profile().SectionNames(this->world.PathOf(u"a.ini")),
              testing::ElementsAre(u"B", u"A", u"データ"));
  const struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"B", u"k", u"3"}, {u"b", u"K", u"3"},          {u"B", u"L", u"4"},
      {u"a", u"X", u"2"}, {u"データ", u"キー", u"値"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->Read(u"a.ini", c.section, c.key), c.value)
        << StringToUtf8(c.section) << " " << StringToUtf8(c.key);
  }
}

// A value comes back without the spaces around it and without one pair of double quotes.
TYPED_TEST_P(ProfileConformance, AValueIsReadTrimmedAndUnquoted) {
  const struct Case {
    const char16_t* key;
    const char16_t* written;
    const char16_t* read;
  } cases[] = {
      {u"Spaces", u"  v  w  ", u"v  w"},
      {u"Quoted", u"\"v\"", u"v"},
      {u"QuotedSpaces", u" \" v \" ", u" v "},
      {u"OneQuote", u"\"v", u"\"v"},
      {u"Empty", u"", u""},
      {u"Path", u"C:\\QOR\\DR4", u"C:\\QOR\\DR4"},
  };
  for (const auto& c : cases) this->Write(u"a.ini", u"S", c.key, c.written);
  for (const auto& c : cases) {
    EXPECT_EQ(this->Read(u"a.ini", u"S", c.key), c.read) << StringToUtf8(c.key);
  }
}

TYPED_TEST_P(ProfileConformance, AValueIsReadUpTo2047Characters) {
  this->Write(u"a.ini", u"S", u"Long", String(3000, u'x'));
  this->Write(u"a.ini", u"S", u"Fits", String(2047, u'y'));
  EXPECT_EQ(this->Read(u"a.ini", u"S", u"Long"), String(2047, u'x'));
  EXPECT_EQ(this->Read(u"a.ini", u"S", u"Fits"), String(2047, u'y'));
}

TYPED_TEST_P(ProfileConformance, AFileIsNotMadeInAMissingFolder) {
  const String file = this->world.InMissingFolder();
  EXPECT_FALSE(this->Profile().WriteString(file, u"Control", u"K", u"1"));
  EXPECT_EQ(this->Profile().ReadString(file, u"Control", u"K", u"(default)"), u"(default)");
  EXPECT_THAT(this->Profile().SectionNames(file), testing::IsEmpty());
}

REGISTER_TYPED_TEST_SUITE_P(ProfileConformance, AWriteCreatesTheFileAndItsSection,
                            WhatIsMissingAnswersTheDefault,
                            AWriteReplacesAnExistingValueAndAppendsANewOne,
                            AValueIsReadTrimmedAndUnquoted, AValueIsReadUpTo2047Characters,
                            AFileIsNotMadeInAMissingFolder);

}  // namespace conformance
