// Messages between the processes of a cluster job, over MPI, from any
// thread. Every MPI call is made under one lock, and neither a send nor a
// receive blocks inside MPI: both poll, letting the lock go in between, so
// that one thread's wait never holds up another's messages.
#ifndef OX_MPI_TRANSPORT_H
#define OX_MPI_TRANSPORT_H

#include <mutex>
#include <string>
#include <vector>

#include "oxBatchCodec.h"

class oxMpiTransport {
public:
    // The tags of the job's messages; tag batchTag + s goes to and from a
    // process's preparer s (an empty request there ends its sweep).
    enum Tag { noTag = -1, helloTag = 1, contigsTag, sweepTag, endTag, failureTag, batchTag = 100 };

    // Starts MPI; a failure to start ends the process with a message.
    oxMpiTransport(int* argc, char*** argv);
    ~oxMpiTransport();
    oxMpiTransport(const oxMpiTransport&) = delete;
    oxMpiTransport& operator=(const oxMpiTransport&) = delete;

    // Ends MPI (again: nothing); no message may be sent or received after.
    void finish();

    int rank() const { return m_rank; }
    int ranks() const { return m_ranks; }

    // Sends the message, which must stay alive until then. With a watchTag,
    // gives up (false) when process to sends a message with that tag
    // first, such as a failure that keeps it from taking this one; the job
    // must then end.
    bool send(int to, int tag, const oxMessage& message, int watchTag = noTag);
    // The next message from process from with one of these tags; *tag is
    // set to the one it came with.
    oxMessage receive(int from, const std::vector<int>& tags, int* tag);
    oxMessage receive(int from, int tag) {
        int got;
        return receive(from, std::vector<int>{tag}, &got);
    }

    // Ends the whole job at once: message on this process's standard error
    // (only the first process calls it with one), then every process ends.
    [[noreturn]] void abort(const std::string& message);

private:
    std::mutex m_mutex;
    int m_rank;
    int m_ranks;
    bool m_finished;

    // Fails the job where an MPI call did not succeed.
    void check(int code, const char* call);
};

#endif
