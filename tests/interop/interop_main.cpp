// The interoperability suite's entry: the private world first, then the tests.
#include <gtest/gtest.h>

#include <cstdio>

#include "interop/interop_world.h"

// Google Test takes its own flags out of argv first; only then is the private world entered, so a
// skip or failure ends the run before any test starts, and 77 is the exit status that
// Automake-style harnesses read as skipped.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string error;
  switch (tarnel::interop::EnterWorld(error)) {
    case tarnel::interop::WorldSetup::kReady: break;
    case tarnel::interop::WorldSetup::kNotRoot:
      std::fprintf(stderr, "interop: skipped, a private mount namespace needs root (%s)\n", error.c_str());
      return 77;
    case tarnel::interop::WorldSetup::kFailed:
      std::fprintf(stderr, "interop: cannot set up the test world: %s\n", error.c_str());
      tarnel::interop::LeaveWorld();
      return 1;
  }
  const int result = RUN_ALL_TESTS();
  tarnel::interop::LeaveWorld();
  return result;
}
