/*
 * Puts the bytes and an optional descriptor into a single sendmsg(), so they travel as one
 * message.
 */
#include "platform/binder/testing/raw_wire.h"

#include <sys/socket.h>

#include <cstring>

namespace platform::binder::testing {

bool SendRaw(int fd, const void* bytes, size_t length, int pass_fd) {
  iovec part{const_cast<void*>(bytes), length};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Aligned because the buffer is accessed as a cmsghdr.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (pass_fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* cmsg = CMSG_FIRSTHDR(&message);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cmsg), &pass_fd, sizeof(int));
  }
  // MSG_NOSIGNAL turns a closed peer into an error, so the caller gets false rather than SIGPIPE.
  return sendmsg(fd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

}  // namespace platform::binder::testing
