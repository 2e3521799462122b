/*
 * Moves byte messages between the job's processes by starting or probing an MPI operation under
 * m_mutex, releasing the lock, and sleeping briefly before the next try. Sends and receives from
 * different threads therefore interleave, while MPI sees one call at a time. Failing MPI codes in
 * these paths go through check to abort, which ends every process, so callers handle no MPI errors
 * themselves.
 */
#include "oxMpiTransport.h"

#include <mpi.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

namespace {
const int failureStatus = 1;
// A wait between two polls: short beside the time a batch takes to prepare.
const std::chrono::microseconds pollInterval(50);
}  // namespace

oxMpiTransport::oxMpiTransport(int* argc, char*** argv) : m_rank(0), m_ranks(1), m_finished(false) {
    int provided = MPI_THREAD_SINGLE;
    if (MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
        std::fputs("Error: MPI did not start\n", stderr);
        std::exit(failureStatus);
    }
    // Errors come back as codes, so that the job ends with a message.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &m_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &m_ranks);
    // The thread levels are ordered, so a higher level than the one asked for passes too.
    if (provided < MPI_THREAD_SERIALIZED) abort("MPI does not take calls from several threads");
}

oxMpiTransport::~oxMpiTransport() { finish(); }

void oxMpiTransport::finish() {
    if (m_finished) return;
    // Set first, so the destructor does nothing after an explicit finish.
    m_finished = true;
    MPI_Finalize();
}

// Callers may hold m_mutex here: neither this nor abort takes it, so a failure cannot deadlock.
void oxMpiTransport::check(int code, const char* call) {
    if (code == MPI_SUCCESS) return;
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    MPI_Error_string(code, text, &length);
    abort(std::string("the cluster job failed in ") + call + ": " + std::string(text, size_t(length)));
}

bool oxMpiTransport::send(int to, int tag, const oxMessage& message, int watchTag) {
    // MPI counts are ints, and the cast below would otherwise change the size.
    if (message.size() > size_t(INT_MAX)) abort("a message is too large to send");
    MPI_Request request;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        check(MPI_Isend(message.data(), int(message.size()), MPI_UNSIGNED_CHAR, to, tag, MPI_COMM_WORLD, &request),
              "MPI_Isend");
    }
    for (;;) {
        int done = 0, watched = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), "MPI_Test");
            // A finished send wins over a waiting watchTag message. The probe only looks, leaving
            // that message for a later receive.
            if (!done && watchTag != noTag)
                check(MPI_Iprobe(to, watchTag, MPI_COMM_WORLD, &watched, MPI_STATUS_IGNORE), "MPI_Iprobe");
        }
        // Done means the buffer may be reused, not that the other process has received the
        // message.
        if (done) return true;
        if (watched) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

oxMessage oxMpiTransport::receive(int from, const std::vector<int>& tags, int* tag) {
    for (;;) {
        {
            // Held from probe to receive, so no other thread can take the message found. Earlier
            // tags in the list are preferred when several wait.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const int t : tags) {
                int found = 0;
                MPI_Status status;
                check(MPI_Iprobe(from, t, MPI_COMM_WORLD, &found, &status), "MPI_Iprobe");
                if (!found) continue;
                int length = 0;
                check(MPI_Get_count(&status, MPI_UNSIGNED_CHAR, &length), "MPI_Get_count");
                oxMessage message(static_cast<size_t>(length));
                check(MPI_Recv(message.data(), length, MPI_UNSIGNED_CHAR, from, t, MPI_COMM_WORLD, MPI_STATUS_IGNORE),
                      "MPI_Recv");
                *tag = t;
                return message;
            }
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

void oxMpiTransport::abort(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "Error: %s\n", message.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, failureStatus);
    // Reached only if MPI_Abort returns; it ends the process without running destructors, hence
    // without MPI_Finalize.
    std::_Exit(failureStatus);
}
