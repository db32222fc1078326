// The channel's lifetimes under the thread sanitizer, which reports a mutex used after the memory
// that holds it was freed (invisible to the address sanitizer: the use is inside the C library).
// Built with -fsanitize=thread in the native preset; a report fails the run.

#include <cstdio>
#include <thread>

#include "shell/channel.h"

int main() {
    // Either side may be the last one out; both orders, alone on one thread.
    for (int i = 0; i < 2; ++i) {
        auto [tx, rx] = shell::unbounded_channel<int>();
        if (i == 0) {
            { auto gone = std::move(rx); }
            { auto gone = std::move(tx); }  // the last sender frees the channel
        } else {
            { auto gone = std::move(tx); }
            { auto gone = std::move(rx); }  // the last receiver frees the channel
        }
    }
    // A request with a reply channel of its own, answered from another thread, whose reply sender
    // is dropped there while the requester may already have left with the answer.
    auto [requests, inbox] = shell::bounded_channel<shell::Sender<int>>(4);
    std::thread answering([inbox = std::move(inbox)]() mutable {
        while (auto reply = inbox.recv()) (void)reply->try_send(7);
    });
    int answered = 0;
    for (int i = 0; i < 2000; ++i) {
        auto [reply_tx, reply_rx] = shell::unbounded_channel<int>();
        if (!requests.send(std::move(reply_tx))) break;
        if (auto got = reply_rx.recv_timeout(std::chrono::seconds(5)); got && *got == 7) ++answered;
    }
    { auto closing = std::move(requests); }
    answering.join();
    if (answered != 2000) {
        std::fprintf(stderr, "only %d of 2000 requests were answered\n", answered);
        return 1;
    }
    return 0;
}
