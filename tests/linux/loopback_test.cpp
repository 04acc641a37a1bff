// The listener a sign-in's browser comes back to: only this sign-in's redirect ends the wait, and
// a connection that sends nothing holds up no other. The idle connection is a raw POSIX socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "platform/loopback.h"
#include "probe/web_requests.h"

namespace {

using Clock = std::chrono::steady_clock;

int idle_connection(int port) {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return socket;
}

TEST(Loopback, OnlyTheAwaitedRedirectEndsTheWaitAndAnIdleConnectionHoldsNothingUp) {
  auto listener = platform::LoopbackListener::open();
  ASSERT_TRUE(listener.has_value()) << listener.error();
  const std::string base = "http://127.0.0.1:" + std::to_string(listener->port());
  auto waited = std::async(std::launch::async, [&] {
    return listener->wait_for("/callback", Clock::now() + std::chrono::seconds(20),
                              [](std::string_view query) { return query.find("state=mine") != std::string_view::npos; },
                              "signed in");
  });
  const int idle = idle_connection(listener->port());
  const auto start = Clock::now();
  auto stranger = probe::web_get(base + "/callback?code=1&state=theirs", {}, std::chrono::seconds(5));
  ASSERT_TRUE(stranger.has_value()) << stranger.error();
  EXPECT_EQ(stranger->status, 400);
  EXPECT_EQ(stranger->body.find("signed in"), std::string::npos);
  EXPECT_EQ(probe::web_get(base + "/elsewhere", {}, std::chrono::seconds(5))->status, 404);
  auto mine = probe::web_get(base + "/callback?code=2&state=mine", {}, std::chrono::seconds(5));
  ASSERT_TRUE(mine.has_value()) << mine.error();
  EXPECT_EQ(mine->status, 200);
  EXPECT_EQ(mine->body, "signed in");
  EXPECT_EQ(waited.get(), "code=2&state=mine");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  close(idle);
}

}  // namespace
