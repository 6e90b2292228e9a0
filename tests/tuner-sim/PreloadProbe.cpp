// A host stand-in that knows nothing of the simulator: it opens the tuner
// and prints what the device answers. PreloadTest runs it with LD_PRELOAD.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/dev/radio0";
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        std::printf("open %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    v4l2_capability cap{};
    v4l2_tuner tuner{};
    if (ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0 || ioctl(fd, VIDIOC_G_TUNER, &tuner) != 0) {
        std::printf("request on %s: %s\n", path, std::strerror(errno));
        return 3;
    }
    std::printf("card %s\nrangehigh %u\ncapability 0x%x\n", reinterpret_cast<const char*>(cap.card),
                tuner.rangehigh, tuner.capability);
    close(fd);
    return 0;
}
