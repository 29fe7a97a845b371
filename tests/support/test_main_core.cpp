// Test entry for tests without a window: a core application object, so that
// posted jobs can be drained with QCoreApplication::processEvents().
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
