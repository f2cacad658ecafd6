// Matchers shared by the tests.
#pragma once

#include <gmock/gmock.h>

#include "base/ssText.h"

// A call that raises E (or a subclass of it) whose Message() is `message`:
//   EXPECT_THAT([&] { folder.TempFolder(); }, Raises<Exception>(u"..."));
template <class E>
auto Raises(const String& message) {
  return testing::Throws<E>(testing::Property(&E::Message, testing::Eq(message)));
}
