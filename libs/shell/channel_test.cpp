#include "shell/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedTrySendRefusesPastCapacityAndAcceptsAgainAfterAReceive) {
    auto [tx, rx] = shell::bounded_channel<int>(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(tx.try_send(i));
    auto fifth = tx.try_send(4);
    ASSERT_FALSE(fifth);
    EXPECT_EQ(fifth.error(), shell::TrySendError::Full);
    EXPECT_EQ(rx.try_recv().value(), 0);  // in the order put in
    EXPECT_TRUE(tx.try_send(5));
    for (int expected : {1, 2, 3, 5}) EXPECT_EQ(rx.try_recv().value(), expected);
}

TEST(Channel, UnboundedNeverRefusesASend) {
    auto [tx, rx] = shell::unbounded_channel<int>();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.try_send(i));
    EXPECT_EQ(rx.try_recv().value(), 0);
}

TEST(Channel, ClosingEitherSideGivesTheQuotedTexts) {
    // Receiver gone: every send fails as closed, and the sender sees it.
    {
        auto [tx, rx] = shell::bounded_channel<int>(1);
        EXPECT_TRUE(tx.receiver_alive());
        { auto gone = std::move(rx); }
        EXPECT_FALSE(tx.receiver_alive());
        auto sent = tx.send(1);
        ASSERT_FALSE(sent);
        EXPECT_EQ(shell::error_text(sent.error()), "sending on a closed channel");
        EXPECT_EQ(tx.try_send(1).error(), shell::TrySendError::Disconnected);
    }
    // Every sender gone: queued items still arrive, then the channel reports closed.
    {
        auto [tx, rx] = shell::unbounded_channel<std::string>();
        auto copy = tx;
        ASSERT_TRUE(copy.try_send("last"));
        { auto a = std::move(tx); }
        EXPECT_EQ(rx.recv_timeout(1ms).value(), "last");
        EXPECT_EQ(rx.try_recv().error(), shell::TryRecvError::Empty);  // one sender remains
        { auto b = std::move(copy); }
        auto closed = rx.recv_timeout(10s);  // answers at once, not after the wait
        ASSERT_FALSE(closed);
        EXPECT_EQ(shell::error_text(closed.error()), "channel is empty and sending half is closed");
        EXPECT_EQ(shell::error_text(rx.recv().error()),
                  "channel is empty and sending half is closed");
    }
}

TEST(Channel, TimedReceiveTimesOutWithItsTextAndWakesForALateItem) {
    auto [tx, rx] = shell::bounded_channel<int>(4);
    const auto start = std::chrono::steady_clock::now();
    auto nothing = rx.recv_timeout(30ms);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(shell::error_text(nothing.error()), "timed out waiting on channel");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    std::thread late([tx = tx]() mutable {
        std::this_thread::sleep_for(20ms);
        (void)tx.try_send(7);
    });
    EXPECT_EQ(rx.recv_timeout(10s).value(), 7);
    late.join();
}

TEST(Channel, BlockingSendWaitsForRoomAndFailsWhenTheReceiverLeaves) {
    auto [tx, rx] = shell::bounded_channel<int>(1);
    ASSERT_TRUE(tx.try_send(1));
    std::thread consumer([rx = std::move(rx)]() mutable {
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(rx.recv().value(), 1);
        EXPECT_EQ(rx.recv().value(), 2);
        // leaving with the channel full wakes the blocked sender below
        std::this_thread::sleep_for(20ms);
    });
    EXPECT_TRUE(tx.send(2));  // waits until the consumer made room
    EXPECT_TRUE(tx.send(3));
    auto blocked = tx.send(4);  // full; the consumer ends without reading
    EXPECT_FALSE(blocked);
    consumer.join();
}

}  // namespace
