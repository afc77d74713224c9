// Preloaded into the service by the socket test: the moment bind() has made the socket at the
// path in KEYGLIDE_TEST_SWAP_PATH, it moves the socket to PATH.bound and puts a symbolic link to
// KEYGLIDE_TEST_SWAP_TARGET in its place, as another user who may write the folder could.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern "C" int bind(int fd, const sockaddr* address, socklen_t size) {
    using Bind = int (*)(int, const sockaddr*, socklen_t);
    const auto real = reinterpret_cast<Bind>(dlsym(RTLD_NEXT, "bind"));
    const int result = real(fd, address, size);
    const char* path = getenv("KEYGLIDE_TEST_SWAP_PATH");
    const char* target = getenv("KEYGLIDE_TEST_SWAP_TARGET");
    if (result != 0 || !path || !target || address->sa_family != AF_UNIX ||
        std::strcmp(reinterpret_cast<const sockaddr_un*>(address)->sun_path, path) != 0)
        return result;
    char aside[sizeof(sockaddr_un::sun_path) + 8];
    std::snprintf(aside, sizeof aside, "%s.bound", path);
    if (std::rename(path, aside) != 0 || ::symlink(target, path) != 0) std::abort();
    return result;
}
