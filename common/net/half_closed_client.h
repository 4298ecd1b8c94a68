// A client may shut down its writing side once its request is sent and go on
// reading for the answer. The HTTP library reads a connection it resumes
// before it takes up the request waiting there, and closes a connection
// whose stream has ended as broken when it reads that end: such a client,
// suspended while its answer was made, lost it.
#pragma once

#include <microhttpd.h>

namespace qz {

// Called before a suspended connection is resumed. When its client's stream
// has ended (or streamEnded says so already), the connection gets an idle
// timeout of its own, a second longer than the servers' one: the library
// takes up every connection with a timeout of its own before it reads any,
// so the request's answer is queued, which ends the reading, before the end
// of the stream is read.
void AnswerBeforeReadingAnEndedStream(MHD_Connection* connection, bool streamEnded = false);

}  // namespace qz
