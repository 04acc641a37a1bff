#pragma once
// The few socket calls the loopback listener needs, one implementation per platform; the
// listener's waiting and answering is written once on top of them (platform/loopback.cpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::loopback {

using Socket = std::intptr_t;

// Whether the socket has something to read (or a connection to accept) before the deadline.
bool wait_readable(Socket socket, std::chrono::steady_clock::time_point deadline);

std::optional<Socket> accept_connection(Socket listener);

// Bytes received into the buffer; 0 or less when the connection ended or failed.
long receive(Socket connection, char* buffer, std::size_t size);

void send_all(Socket connection, const std::string& data);

void close_socket(Socket socket);

}  // namespace platform::loopback
