#include "core/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/errors.hpp"

namespace cg {
namespace {

std::string system_message(int error) { return std::generic_category().message(error); }

}  // namespace

const char* file_type_name(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

InputFile::InputFile(const std::string& path, const char* kind) : path_(path), kind_(kind) {
  const std::string quoted = std::string(kind_) + " \"" + path_ + "\"";
  // O_NONBLOCK: opening a FIFO must not wait for a writer before the type
  // check below refuses it. Reads of a regular file never block anyway.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw InputError("cannot open " + quoted + ": " + system_message(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    throw InputError("cannot read " + quoted + ": " + system_message(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw InputError(quoted + " is " + file_type_name(info.st_mode) + "; not read");
  }
  size_ = static_cast<std::size_t>(info.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) const {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    throw InputError("cannot read " + std::string(kind_) + " \"" + path_ + "\": " +
                     system_message(errno));
  }
}

}  // namespace cg
