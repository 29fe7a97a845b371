#include "test_support.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdlib>
#include <filesystem>

namespace test_support {

std::string output_dir() {
  const char* env = std::getenv("VQ_TEST_OUTPUT");
  std::filesystem::path dir = env ? env : "test-output";
  std::filesystem::create_directories(dir);
  return dir.string();
}

void drain_ui_jobs() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace test_support
