/*
 * Checks that a listen address written as a bare port, host and port, or an http URL is read into
 * a socket address, or refused with a reason quoting the part that failed, and that listening on a
 * read address reports why it cannot, or nothing.
 */
#include "common/net/listen_address.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(ListenAddress, ReadsTheFormsAServerIsGiven) {
    const struct {
        const char* text;
        const char* address;  // nullptr: refused
        const char* error;    // part of the reason when refused
    } cases[] = {
        {"8080", "0.0.0.0:8080", nullptr},
        {":8080", "0.0.0.0:8080", nullptr},
        {"127.0.0.1:8080", "127.0.0.1:8080", nullptr},
        {"http://127.0.0.1:8080", "127.0.0.1:8080", nullptr},
        {"http://127.0.0.1:8080/", "127.0.0.1:8080", nullptr},
        {"localhost:0", "127.0.0.1:0", nullptr},
        {"65535", "0.0.0.0:65535", nullptr},
        {"abc", nullptr, "\"abc\" is not a port"},
        {"", nullptr, "\"\" is not a port"},
        {"65536", nullptr, "\"65536\" is not a port"},
        {"-1", nullptr, "\"-1\" is not a port"},
        {"127.0.0.1", nullptr, "\"127.0.0.1\" is not a port"},
        {"127.0.0.1:", nullptr, "\"\" is not a port"},
        {"http://127.0.0.1", nullptr, "\"127.0.0.1\" is not a port"},
        {"1.2.3.4.5:80", nullptr, "\"1.2.3.4.5\" is not an IPv4 address"},
    };
    for (const auto& c : cases) {
        sockaddr_in address{};
        std::string error;
        const bool read = qz::ParseListenAddress(c.text, address, error);
        // A case counts as read when it has an expected address.
        EXPECT_EQ(read, c.address != nullptr) << c.text;
        if (read)
            EXPECT_EQ(qz::AddressText(address), c.address) << c.text;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
}

TEST(ListenAddress, ABusyPortNamesWhy) {
    int port = 0;
    // A loopback socket on a port the system picks is kept open, so listening on the same address
    // must fail.
    const int held = qztest::ListenOnLoopback(1, port);
    ASSERT_GE(held, 0);
    sockaddr_in address{};
    std::string error;
    ASSERT_TRUE(qz::ParseListenAddress("127.0.0.1:" + std::to_string(port), address, error));
    EXPECT_EQ(qz::ListenFailure(address), "Address already in use");
    // Once the holding socket closes, the port is free and the failure text is empty.
    close(held);
    EXPECT_EQ(qz::ListenFailure(address), "");
}

}  // namespace
