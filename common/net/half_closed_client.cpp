/*
 * Detects a client's ended stream by peeking at its socket, then gives the connection a timeout of
 * its own.
 */
#include "common/net/half_closed_client.h"

#include <sys/socket.h>

#include "common/net/http_limits.h"
#include "common/net/mhd_api.h"

namespace qz {

void AnswerBeforeReadingAnEndedStream(MHD_Connection* connection, bool streamEnded) {
    const MhdApi& mhd = *Mhd();  // loaded when the server started
    if (!streamEnded) {
        const MHD_ConnectionInfo* info = mhd.get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        char byte = 0;
        // recv returning 0 on a nonblocking peek means the stream ended; no byte is taken.
        streamEnded = info && recv(info->connect_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    if (streamEnded)
        mhd.set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, kHttpIdleTimeoutSeconds + 1);
}

}  // namespace qz
