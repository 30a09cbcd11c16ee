#include "common/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zarn {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAndReportsEmptyThenClosed) {
    auto channel = Channel<int>::make(0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(channel.sender.send(i));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(channel.receiver.try_receive(), i);
    }
    EXPECT_EQ(channel.receiver.try_receive().error(), ReceiveError::empty);
    EXPECT_EQ(channel.receiver.receive_for(1ms).error(), ReceiveError::timeout);

    Sender<int> copy = channel.sender;
    channel.sender.reset();
    EXPECT_EQ(channel.receiver.try_receive().error(), ReceiveError::empty);
    ASSERT_TRUE(copy.send(7));
    copy.reset();
    // A value sent before the last sender went is still delivered, then the channel is closed.
    EXPECT_EQ(channel.receiver.receive(), 7);
    EXPECT_EQ(channel.receiver.receive().error(), ReceiveError::closed);
    EXPECT_EQ(channel.receiver.receive_for(10s).error(), ReceiveError::closed);
}

TEST(Channel, SendToAGoneReceiverGivesTheValueBack) {
    auto channel = Channel<std::unique_ptr<std::string>>::make(1);
    channel.receiver.close();
    auto sent = channel.sender.send(std::make_unique<std::string>("result"));
    ASSERT_FALSE(sent);
    ASSERT_NE(sent.error(), nullptr);
    EXPECT_EQ(*sent.error(), "result");
}

TEST(Channel, BoundedSendWaitsForRoomAndFailsWhenTheReceiverGoes) {
    auto channel = Channel<int>::make(1);
    ASSERT_TRUE(channel.sender.send(1));
    std::atomic<bool> second_sent{false};
    std::thread sender([&] {
        EXPECT_TRUE(channel.sender.send(2));
        second_sent = true;
        // Full again: this send waits until the receiver is gone, then fails.
        EXPECT_EQ(channel.sender.send(3).error(), 3);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(second_sent.load());
    EXPECT_EQ(channel.receiver.receive(), 1);
    while (!second_sent.load()) {
        std::this_thread::yield();
    }
    channel.receiver.close();
    sender.join();
}

TEST(Channel, EveryKindOfSenderDeliversInOrderAndTheEndComesWithTheLast) {
    auto [sender, receiver] = Channel<std::string>::make();
    {
        auto second = receiver.sender();
        EXPECT_TRUE(sender.send("one"));
        EXPECT_TRUE(second.send("two"));
    }
    // A const copy on another thread (a status callback's) sends too.
    std::thread other([s = sender] { EXPECT_TRUE(s.send("three")); });
    other.join();
    { auto gone = std::move(sender); }
    std::vector<std::string> received;
    while (auto item = receiver.receive()) {
        received.push_back(*item);
    }
    EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "three"}));
    // A closed receiver hands out only released senders.
    receiver.close();
    EXPECT_EQ(receiver.sender().send("four").error(), "four");
}

TEST(Channel, ReceiveWaitsForALaterSend) {
    auto [sender, receiver] = Channel<int>::make();
    std::thread late([s = std::move(sender)] { (void)s.send(42); });
    EXPECT_EQ(receiver.receive(), 42);
    late.join();
    EXPECT_EQ(receiver.receive().error(), ReceiveError::closed);
}

TEST(Channel, UnboundedSendNeverWaits) {
    auto [sender, receiver] = Channel<int>::make();
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(sender.send(i));
    }
    EXPECT_EQ(receiver.try_receive(), 0);
}

}  // namespace
}  // namespace zarn
