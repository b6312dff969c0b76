/*
 * Keeps a server list as one text buffer plus end offsets, six offsets to a record. push_back() is
 * where single records enter: it appends the six texts and notes where each ends, and the reading
 * methods cut them out again by those offsets. A field begins where the one before it ends, so
 * text_ and ends_ must change together, and a list may be cut only after a whole record.
 */
#include "iiko_core/server_records.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace iiko_core {

namespace {

std::size_t text_bytes(const ServerRecordView& r) {
    return r.name.size() + r.addr.size() + r.port.size() + r.protocol.size() + r.version.size() +
           r.server_sub_url.size();
}

}  // namespace

ServerRecords::ServerRecords(const std::vector<ServerRecord>& records) {
    // Summing the texts first lets both buffers be sized once, before the first push_back().
    std::size_t bytes = 0;
    for (const ServerRecord& r : records) {
        bytes += text_bytes(r);
    }
    reserve(records.size(), bytes);
    for (const ServerRecord& r : records) {
        push_back(r);
    }
}

ServerRecords::ServerRecords(std::initializer_list<ServerRecord> records)
    : ServerRecords(std::vector<ServerRecord>(records)) {}

// The order here and in push_back() must both follow the Field enum.
ServerRecordView ServerRecords::view(std::size_t place) const {
    return {field(place, NAME),     field(place, ADDR),    field(place, PORT),
            field(place, PROTOCOL), field(place, VERSION), field(place, SUB_URL)};
}

ServerRecord ServerRecords::at(std::size_t place) const {
    if (place >= size()) {
        throw std::out_of_range("ServerRecords::at");
    }
    return (*this)[place];
}

void ServerRecords::push_back(ServerRecordView record) {
    // Offsets are 32-bit, so the total is tested before anything is appended: a refused record
    // leaves the list as it was.
    if (text_.size() + text_bytes(record) > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the server list's texts exceed 4 GB");
    }
    for (const std::string_view part : {record.name, record.addr, record.port, record.protocol,
                                        record.version, record.server_sub_url}) {
        text_.append(part);
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
}

void ServerRecords::reserve(std::size_t count, std::size_t text_bytes) {
    ends_.reserve(count * FIELDS);
    text_.reserve(text_bytes);
}

void ServerRecords::truncate(std::size_t count) {
    if (count >= size()) {
        return;
    }
    ends_.resize(count * FIELDS);
    // The last offset kept is the new text length: cutting to 2 records keeps 12 offsets, and the
    // twelfth says where the text stops.
    text_.resize(ends_.empty() ? 0 : ends_.back());
}

ServerRecords ServerRecords::first(std::size_t count) const {
    ServerRecords kept;
    // Clamping the count before multiplying keeps the range within ends_.
    const std::size_t ends = std::min(count, size()) * FIELDS;
    kept.ends_.assign(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(ends));
    kept.text_ = text_.substr(0, kept.ends_.empty() ? 0 : kept.ends_.back());
    return kept;
}

}  // namespace iiko_core
