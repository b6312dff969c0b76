// The packed server list: every record reads back exactly as it went in, whatever its
// texts' lengths, through each way of reading it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "iiko_core/server_records.h"

namespace {

using iiko_core::ServerRecord;
using iiko_core::ServerRecords;

// Empty fields at either end and in the middle, texts longer than a string holds in
// place, Cyrillic, and a record that is all empty.
const std::vector<ServerRecord> SAMPLE = {
    {"Кафе «Ромашка» — Москва, №0 с очень длинным названием", "romashka-msk-0.iiko.it", "8080",
     "http", "8.0.6000.0", "/resto"},
    {"", "10.0.0.5", "", "https", "", ""},
    {"Склад", "", "443", "", "", "/rms"},
    {"", "", "", "", "", ""},
    {"A", "b", "c", "d", "e", "f"},
};

TEST(ServerRecords, EveryRecordReadsBackAsItWentIn) {
    const ServerRecords records(SAMPLE);
    ASSERT_EQ(records.size(), SAMPLE.size());
    for (std::size_t i = 0; i < SAMPLE.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i], SAMPLE[i]);
        EXPECT_EQ(records.view(i), iiko_core::ServerRecordView(SAMPLE[i]));
        EXPECT_EQ(records.addr(i), SAMPLE[i].addr);
    }
    EXPECT_EQ(records.to_vector(), SAMPLE);
    EXPECT_TRUE(std::equal(records.begin(), records.end(), SAMPLE.begin(), SAMPLE.end()));
    EXPECT_EQ(records.end() - records.begin(), static_cast<std::ptrdiff_t>(SAMPLE.size()));
    EXPECT_THROW((void)records.at(SAMPLE.size()), std::out_of_range);
}

TEST(ServerRecords, TruncatedListsTakeNewRecordsAsAFreshOne) {
    for (std::size_t keep = 0; keep <= SAMPLE.size(); ++keep) {
        SCOPED_TRACE(keep);
        ServerRecords records(SAMPLE);
        EXPECT_EQ(records.first(keep),
                  ServerRecords(std::vector<ServerRecord>(
                      SAMPLE.begin(), SAMPLE.begin() + static_cast<std::ptrdiff_t>(keep))));
        records.truncate(keep);
        ASSERT_EQ(records.size(), keep);
        records.push_back(SAMPLE.front());
        std::vector<ServerRecord> expected(SAMPLE.begin(),
                                           SAMPLE.begin() + static_cast<std::ptrdiff_t>(keep));
        expected.push_back(SAMPLE.front());
        EXPECT_EQ(records, ServerRecords(expected));
        EXPECT_EQ(records.to_vector(), expected);
    }
    ServerRecords records(SAMPLE);
    records.truncate(SAMPLE.size() + 3);  // more than it holds: nothing changes
    EXPECT_EQ(records.to_vector(), SAMPLE);
    records.clear();
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(records, ServerRecords());
}

TEST(ServerRecords, EqualListsAreThoseWithTheSameRecords) {
    // The same texts cut into other fields make another list.
    const ServerRecords ab = {ServerRecord{"ab", "", "", "", "", ""}};
    const ServerRecords a_b = {ServerRecord{"a", "b", "", "", "", ""}};
    EXPECT_NE(ab, a_b);
    EXPECT_EQ(ServerRecords(SAMPLE), ServerRecords(SAMPLE));
}

}  // namespace
