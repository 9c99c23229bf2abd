/*
 * Opens a named input read-only, checks what the open descriptor refers to, and hands out its
 * bytes through repeated read calls. Every failure becomes an InputError whose text follows the
 * naming style chosen at construction. The constructor fails through fail_open, which releases the
 * descriptor first, because a throwing constructor never reaches the destructor.
 */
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

// What kind of thing a file mode names, for messages ("a directory").
const char* file_type_name(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

InputFile::InputFile(const std::string& path, const char* kind, FileNaming naming,
                     const std::string& shown_as)
    : path_(path), shown_as_(shown_as.empty() ? path : shown_as), kind_(kind), naming_(naming) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer before the type
  // check below refuses it. Reads of a regular file never block anyway.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) fail_open("open", system_message(errno));
  struct stat info {};
  // The check uses fstat on the descriptor already open, so it judges the file actually opened
  // rather than looking the path up again.
  if (::fstat(fd_, &info) != 0) fail_open("read", system_message(errno));
  if (!S_ISREG(info.st_mode)) fail_open("read", std::string("it is ") + file_type_name(info.st_mode));
  size_ = static_cast<std::size_t>(info.st_size);
}

std::string InputFile::message(const char* action, const std::string& reason) const {
  const std::string what = std::string("cannot ") + action + " " + kind_;
  if (naming_ == FileNaming::path_first) return shown_as_ + ": " + what + " (" + reason + ")";
  return what + " \"" + shown_as_ + "\": " + reason;
}

void InputFile::fail_open(const char* action, const std::string& reason) {
  // The destructor does not run when the constructor throws, so the descriptor must be closed
  // here.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  throw InputError(message(action, reason));
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) const {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    // A short count or 0 (end of file) is returned as is; callers loop.
    if (got >= 0) return static_cast<std::size_t>(got);
    // A signal that interrupts the call is not an error; the read is retried.
    if (errno == EINTR) continue;
    throw InputError(message("read", system_message(errno)));
  }
}

}  // namespace cg
