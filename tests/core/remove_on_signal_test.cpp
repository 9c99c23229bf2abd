#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/remove_on_signal.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;
using TempDir = test::ScopedTempDir;

// A program that armed a temporary file and is ended by a signal leaves no
// file behind, and dies by that signal.
TEST(RemoveOnSignal, ArmedFileIsRemovedWhenTheProgramIsKilled) {
  TempDir dir;
  for (const bool arm : {true, false}) {
    const std::string path = dir.file(arm ? "armed.tmp" : "disarmed.tmp");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      install_remove_on_signal();
      test::write_file(path, "partial");
      remove_on_signal(path);
      if (!arm) remove_on_signal({});
      std::raise(SIGTERM);
      std::_Exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(fs::exists(path), !arm) << path;
  }
}

}  // namespace
}  // namespace cg
