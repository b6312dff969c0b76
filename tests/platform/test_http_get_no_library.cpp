// The GET when libcurl cannot be opened: this test's copy of the GET is built to open a
// library that does not exist. Every request, from any thread, fails in words that say
// so, and sends nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_get.h"

namespace {

using namespace std::chrono_literals;
using platform::http_get;
using platform::HttpFailure;

TEST(HttpGetWithoutLibrary, EveryRequestSaysTheLibraryCouldNotBeLoaded) {
    std::vector<platform::HttpResult> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result] { result = http_get("http://127.0.0.1:9/", 2s); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A later request gets the same answer: the failed load is not tried again and again.
    results.push_back(http_get("https://127.0.0.1:9/x", 2s));
    for (const auto& result : results) {
        EXPECT_EQ(result.failure, HttpFailure::NO_LIBRARY);
        EXPECT_NE(result.detail.find(ORVINTA_CURL_SONAME), std::string::npos) << result.detail;
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.body.empty());
    }
    EXPECT_STREQ(platform::HTTP_LIBRARY, "libcurl");
}

TEST(HttpGetWithoutLibrary, ACancelHandleChangesNothing) {
    platform::HttpCancel cancel;
    const auto result = http_get("http://127.0.0.1:9/", 2s, &cancel);
    EXPECT_EQ(result.failure, HttpFailure::NO_LIBRARY);
    cancel.cancel();
    EXPECT_TRUE(cancel.is_cancelled());
}

}  // namespace
