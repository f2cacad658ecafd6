// Every fake of the seam's services, each installed for the bundle's lifetime, so that a fixture
// deriving from it (or holding one) runs against fakes only:
//
//   class MyTest : public testing::Test, protected FakeServices { ... };
//   TEST_F(MyTest, ...) { registry.SetString(...); libraries.Add(...); ... }
#pragma once

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/OSVersion.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Seam.h"
#include "support/FakeEnvironment.h"
#include "support/FakeFileSystem.h"
#include "support/FakeLibrary.h"
#include "support/FakeOSVersion.h"
#include "support/FakeProfile.h"
#include "support/FakeRegistry.h"

class FakeServices {
 public:
  FakeServices() = default;
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  FakeLibrary libraries;
  FakeEnvironment environment;
  FakeOSVersion versions;
  FakeRegistry registry;
  FakeFileSystem files;
  FakeProfile profiles;

 private:
  platform::ScopedService<platform::ILibrary> useLibraries_{libraries};
  platform::ScopedService<platform::IEnvironment> useEnvironment_{environment};
  platform::ScopedService<platform::IOSVersion> useVersions_{versions};
  platform::ScopedService<platform::IRegistry> useRegistry_{registry};
  platform::ScopedService<platform::IFileSystem> useFiles_{files};
  platform::ScopedService<platform::IProfile> useProfiles_{profiles};
};
