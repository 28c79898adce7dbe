#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // The library reads JPEGMEM; tests must not depend on the caller's shell.
  unsetenv("JPEGMEM");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
