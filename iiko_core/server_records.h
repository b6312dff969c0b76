#pragma once
// The server list as the program holds it: every record's six texts side by side in one
// buffer, each field known by where it ends. A ServerRecord is six std::strings, 192
// bytes before its longer texts get blocks of their own; here a record is its texts and
// 24 bytes, so a list of 10,000 servers takes about 1.2 MB instead of 3. A record is
// read in place as a ServerRecordView, or copied out as a ServerRecord.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "iiko_core/server_record.h"

namespace iiko_core {

// A record's texts where they are kept; valid while what they view is unchanged.
struct ServerRecordView {
    std::string_view name;
    std::string_view addr;
    std::string_view port;
    std::string_view protocol;
    std::string_view version;
    std::string_view server_sub_url;

    ServerRecordView() = default;
    ServerRecordView(const ServerRecord& record)  // NOLINT(google-explicit-constructor)
        : name(record.name),
          addr(record.addr),
          port(record.port),
          protocol(record.protocol),
          version(record.version),
          server_sub_url(record.server_sub_url) {}
    ServerRecordView(std::string_view name, std::string_view addr, std::string_view port,
                     std::string_view protocol, std::string_view version,
                     std::string_view server_sub_url)
        : name(name),
          addr(addr),
          port(port),
          protocol(protocol),
          version(version),
          server_sub_url(server_sub_url) {}

    ServerRecord record() const {
        return {std::string(name),     std::string(addr),    std::string(port),
                std::string(protocol), std::string(version), std::string(server_sub_url)};
    }
    bool operator==(const ServerRecordView&) const = default;
};

class ServerRecords {
public:
    // Walks the records, each given as a copy (a ServerRecord); view() reads one in place.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = ServerRecord;
        using difference_type = std::ptrdiff_t;
        using reference = ServerRecord;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const ServerRecords* records, std::size_t place)
            : records_(records), place_(place) {}
        ServerRecord operator*() const { return (*records_)[place_]; }
        ServerRecord operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { return ++place_, *this; }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++place_;
            return was;
        }
        const_iterator& operator--() { return --place_, *this; }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --place_;
            return was;
        }
        const_iterator& operator+=(difference_type n) {
            return place_ += static_cast<std::size_t>(n), *this;
        }
        const_iterator& operator-=(difference_type n) {
            return place_ -= static_cast<std::size_t>(n), *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.place_) - static_cast<difference_type>(b.place_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.place_ == b.place_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.place_ <=> b.place_;
        }

    private:
        const ServerRecords* records_ = nullptr;
        std::size_t place_ = 0;
    };
    using value_type = ServerRecord;
    using size_type = std::size_t;
    using iterator = const_iterator;

    ServerRecords() = default;
    // A list made elsewhere (an edit's, a test's), packed.
    ServerRecords(const std::vector<ServerRecord>& records);  // NOLINT(google-explicit-constructor)
    ServerRecords(std::initializer_list<ServerRecord> records);

    std::size_t size() const { return ends_.size() / FIELDS; }
    bool empty() const { return ends_.empty(); }

    // The record at `place` (below size()), in place or as a copy.
    ServerRecordView view(std::size_t place) const;
    ServerRecord operator[](std::size_t place) const { return view(place).record(); }
    // As operator[], and std::out_of_range for a place not below size().
    ServerRecord at(std::size_t place) const;
    ServerRecord front() const { return (*this)[0]; }
    ServerRecord back() const { return (*this)[size() - 1]; }
    // The address in place, for a pass over many records.
    std::string_view addr(std::size_t place) const { return field(place, ADDR); }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(ServerRecordView record);
    // Room for `count` records holding `text_bytes` of text in all; room never used is
    // address space, not memory, until it is written.
    void reserve(std::size_t count, std::size_t text_bytes);
    // Keeps the first `count` records.
    void truncate(std::size_t count);
    // A copy of the first `count` records (all of them when there are fewer).
    ServerRecords first(std::size_t count) const;
    void clear() { truncate(0); }

    std::vector<ServerRecord> to_vector() const { return {begin(), end()}; }

    bool operator==(const ServerRecords& other) const {
        return ends_ == other.ends_ && text_ == other.text_;
    }

private:
    enum Field : std::size_t { NAME, ADDR, PORT, PROTOCOL, VERSION, SUB_URL, FIELDS };
    std::string_view field(std::size_t place, std::size_t field) const {
        const std::size_t at = place * FIELDS + field;
        const std::size_t begin = at == 0 ? 0 : ends_[at - 1];
        return std::string_view(text_).substr(begin, ends_[at] - begin);
    }

    std::string text_;                 // every record's fields, one after another
    std::vector<std::uint32_t> ends_;  // where each field of each record ends in text_
};

}  // namespace iiko_core
