// broadcast-host: runs one broadcast play graph for the player that started it (see broadcast_host.h).
// Usage: broadcast-host --fd 3 --mode 1|2
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/media/broadcast_host.h"

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "--fd") != 0 || std::strcmp(argv[2], "3") != 0 ||
        std::strcmp(argv[3], "--mode") != 0 || (std::strcmp(argv[4], "1") != 0 && std::strcmp(argv[4], "2") != 0)) {
        std::fprintf(stderr, "usage: broadcast-host --fd 3 --mode 1|2 (started by a player)\n");
        return 64;
    }
    // Nothing of the player's but the graph's socket: a descriptor it let through would stay open
    // for as long as the graph plays.
    ::close_range(4, ~0u, 0);
    return wce::media::RunBroadcastHost(3, argv[4][0] - '0');
}
