// What every environment service must answer for variables alike, the native one of each
// platform and the unit tests' fake: written once, instantiated for each with a world that sets
// the variables the suite asks for.
//
// A world W gives:
//   platform::IEnvironment& Environment();
//   void Set(StringView name, StringView value);
//                         a variable of the environment the service reads, for the world's life
// No variable whose name starts with "DR4_CONFORMANCE_" is set unless the suite sets it.
#pragma once

#include <gtest/gtest.h>

#include "platform/Environment.h"

namespace conformance {

template <class World>
class EnvironmentConformance : public testing::Test {
 protected:
  String Variable(StringView name, uint32_t bufferSize = 260) {
    return world.Environment().GetVariable(name, bufferSize);
  }

  World world;
};

TYPED_TEST_SUITE_P(EnvironmentConformance);

TYPED_TEST_P(EnvironmentConformance, ASetVariableAnswersItsValueWhateverTheCaseOfItsName) {
  this->world.Set(u"DR4_CONFORMANCE_Path", u"C:\\QOR\\データ;D:\\x");
  for (StringView name :
       {u"DR4_CONFORMANCE_Path", u"DR4_CONFORMANCE_PATH", u"dr4_conformance_path"}) {
    EXPECT_EQ(this->Variable(name), u"C:\\QOR\\データ;D:\\x") << StringToUtf8(name);
  }
}

TYPED_TEST_P(EnvironmentConformance, AnUnsetOrEmptyVariableAnswersNothing) {
  this->world.Set(u"DR4_CONFORMANCE_EMPTY", u"");
  this->world.Set(u"DR4_CONFORMANCE_SET", u"x");
  for (StringView name : {u"DR4_CONFORMANCE_EMPTY", u"DR4_CONFORMANCE_UNSET", u"DR4_CONFORMANCE_SE",
                          u"DR4_CONFORMANCE_SET_"}) {
    EXPECT_EQ(this->Variable(name), u"") << StringToUtf8(name);
  }
}

// The value counts only when it fits the buffer with its terminating NUL.
TYPED_TEST_P(EnvironmentConformance, AValueMustFitTheBufferWithItsNul) {
  const String shortValue = u"C:\\windows\\system32\\cmd.exe";
  const String longValue = u"D:\\" + String(1200, u'x');
  this->world.Set(u"DR4_CONFORMANCE_SHORT", shortValue);
  this->world.Set(u"DR4_CONFORMANCE_LONG", longValue);
  const struct Case {
    const char16_t* name;
    const String& value;
  } cases[] = {{u"DR4_CONFORMANCE_SHORT", shortValue}, {u"DR4_CONFORMANCE_LONG", longValue}};
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    const auto size = static_cast<uint32_t>(c.value.size());
    EXPECT_EQ(this->Variable(c.name, size + 2), c.value);
    EXPECT_EQ(this->Variable(c.name, size + 1), c.value);
    EXPECT_EQ(this->Variable(c.name, size), u"");
    EXPECT_EQ(this->Variable(c.name, 1), u"");
    EXPECT_EQ(this->Variable(c.name, 0), u"");
  }
}

REGISTER_TYPED_TEST_SUITE_P(EnvironmentConformance,
                            ASetVariableAnswersItsValueWhateverTheCaseOfItsName,
                            AnUnsetOrEmptyVariableAnswersNothing, AValueMustFitTheBufferWithItsNul);

}  // namespace conformance
