#include "iiko_core/servers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <span>

#include <expat.h>

#include "iiko_core/paths.h"
#include "iiko_core/profile_store.h"
#include "iiko_core/text.h"
#include "iiko_core/xml_reader.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace iiko_core {

namespace {

std::string describe(const std::filesystem::path& file, long line, long column,
                     const std::string& message) {
    return platform::path_to_utf8(file) + ": строка " + std::to_string(line) + ", столбец " +
           std::to_string(column) + ": " + message;
}

enum Field : int { NAME, ADDR, PORT, PROTOCOL, VERSION, SUB_URL, FIELD_COUNT };

int field_of(const XML_Char* element) {
    // With the namespace separator, an element in a namespace arrives as "uri}local";
    // only names without a namespace match.
    static constexpr std::array<const char*, FIELD_COUNT> names = {
        "ServerName", "ServerAddr", "Port", "Protocol", "Version", "ServerSubUrl"};
    for (int i = 0; i < FIELD_COUNT; ++i) {
        if (std::strcmp(element, names[static_cast<std::size_t>(i)]) == 0) {
            return i;
        }
    }
    return -1;
}

std::string& field_text(ServerEntryTexts& entry, int field) {
    switch (field) {
        case NAME:
            return entry.name;
        case ADDR:
            return entry.addr;
        case PORT:
            return entry.port;
        case PROTOCOL:
            return entry.protocol;
        case VERSION:
            return entry.version;
        default:
            return entry.sub_url;
    }
}

struct Reader : xml::Guard {
    long depth = 0;         // of the element whose content is being read; the root is 1
    bool in_entry = false;  // inside a ServersList that is a direct child of the root
    bool in_login = false;  // inside a Login that is a direct child of the root
    std::array<bool, FIELD_COUNT> seen{};
    std::string* capture = nullptr;  // the field whose text is being collected
    ProfileLayout layout;
    // When set, the list alone is wanted (load_servers_from): each entry becomes its
    // record as soon as it ends, and neither its texts nor its span are kept. The texts
    // of every entry and a second list for the records were otherwise alive at once,
    // about 2 MB at 10,000 servers.
    ServerRecords* records = nullptr;
};

void trim_entry(ServerEntryTexts& e) {
    for (std::string* field : {&e.name, &e.addr, &e.port, &e.protocol, &e.version, &e.sub_url}) {
        trim_unicode_ws_in_place(*field);
    }
}

// The entry that just ended, taken into the reader's records (when it names a server)
// and out of the layout.
void take_record(Reader& r) {
    ServerEntryTexts& e = r.layout.entries.back();
    trim_entry(e);
    if (!e.name.empty() && !e.addr.empty()) {
        r.records->push_back(record_from_entry(std::move(e)));
    }
    r.layout.entries.pop_back();
    r.layout.entry_spans.pop_back();
}

// Where the event being reported starts, and where it ends, in the document's bytes.
std::size_t event_begin(XML_Parser p) {
    return static_cast<std::size_t>(XML_GetCurrentByteIndex(p));
}
std::size_t event_end(XML_Parser p) {
    return event_begin(p) + static_cast<std::size_t>(XML_GetCurrentByteCount(p));
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** /*atts*/) {
    auto* r = xml::reader_of<Reader>(data);
    try {
        ++r->depth;
        // The text of a field ends at its first child element.
        r->capture = nullptr;
        if (r->depth == 1) {
            r->layout.root_content_begin = event_end(r->parser);
        } else if (r->depth == 2) {
            // Whatever the root is called, its direct ServersList children are the list.
            r->in_entry = std::strcmp(name, "ServersList") == 0;
            r->in_login = std::strcmp(name, "Login") == 0;
            if (r->in_entry) {
                r->layout.entries.emplace_back();
                r->layout.entry_spans.push_back({event_begin(r->parser), 0});
                r->seen.fill(false);
            } else if (r->in_login) {
                r->layout.login_spans.push_back({event_begin(r->parser), 0});
            }
        } else if (r->depth == 3 && r->in_entry) {
            const int field = field_of(name);
            if (field >= 0 && !r->seen[static_cast<std::size_t>(field)]) {
                r->seen[static_cast<std::size_t>(field)] = true;
                r->capture = &field_text(r->layout.entries.back(), field);
            }
        }
    } catch (...) {
        r->fail(std::current_exception());
    }
}

void XMLCALL on_end(void* data, const XML_Char* /*name*/) {
    auto* r = xml::reader_of<Reader>(data);
    r->capture = nullptr;
    if (r->depth == 2) {
        // For an empty-element tag expat reports the end with an empty event at the
        // tag's end, so the span is the tag itself.
        if (r->in_entry && r->records != nullptr) {
            try {
                take_record(*r);
            } catch (...) {
                r->fail(std::current_exception());
            }
        } else if (r->in_entry) {
            r->layout.entry_spans.back().end = event_end(r->parser);
        } else if (r->in_login) {
            r->layout.login_spans.back().end = event_end(r->parser);
        }
        r->in_entry = false;
        r->in_login = false;
    } else if (r->depth == 1 && XML_GetCurrentByteCount(r->parser) > 0) {
        r->layout.root_end = event_begin(r->parser);
    }
    --r->depth;
}

void XMLCALL note_doctype(void* data, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                          const XML_Char* /*pubid*/, int /*has_internal_subset*/) {
    xml::reader_of<Reader>(data)->layout.has_doctype = true;
}

}  // namespace

ProfileParseError::ProfileParseError(const std::filesystem::path& file, long line, long column,
                                     const std::string& message)
    : std::runtime_error(describe(file, line, column, message)),
      file_(file),
      line_(line),
      column_(column),
      message_(message) {}

namespace {

// One parse of a profile: the parser with its handlers, fed the document's bytes either
// from the caller's memory or read straight into the parser's own buffer.
class ProfileParser {
public:
    explicit ProfileParser(const std::filesystem::path& file)
        : owner_(xml::make_parser(reader_)), file_(file) {
        XML_Parser p = owner_.get();
        XML_SetElementHandler(p, on_start, on_end);
        XML_SetCharacterDataHandler(p, xml::capture_text<Reader>);
        XML_SetStartDoctypeDeclHandler(p, note_doctype);
    }

    // Room for every entry of `bytes` at once, so a list of thousands grows without
    // copies; a mark may stand in a comment too, so the guess is held to what the size
    // allows.
    void reserve_for(std::string_view bytes) {
        const std::size_t guess =
            std::min(count_occurrences(bytes, "<ServersList>"), bytes.size() / 128);
        reader_.layout.entries.reserve(reader_.layout.entries.size() + guess);
        reader_.layout.entry_spans.reserve(reader_.layout.entry_spans.size() + guess);
    }

    // The whole document from memory. The parser copies what it is given into its own
    // buffer; as one final piece it parses fastest (pieces that are not the last cost a
    // second pass counting lines).
    void parse(std::string_view document) {
        reserve_for(document);
        std::size_t pos = 0;
        do {
            const std::size_t len = std::min(PIECE, document.size() - pos);
            const bool last = pos + len == document.size();
            check(XML_Parse(owner_.get(), document.data() + pos, static_cast<int>(len),
                            last ? 1 : 0));
            pos += len;
        } while (pos < document.size());
    }

    // The records of the file's entries, the file read in pieces into the parser's own
    // buffer and each entry made its record as it ends. Pieces cost expat a count of
    // the lines of each (about 15 % more instructions than one piece), but one piece is
    // a buffer the size of the file, every page of it new to the process: a fresh page
    // costs more than the parse of its bytes on some machines, and at 10,000 servers
    // (4.7 MB) the read that sets the start's time took 45 ms in one piece and 31 ms
    // in pieces.
    ServerRecords read_records() {
        ServerRecords records;
        reader_.records = &records;
        char* into = nullptr;
        std::size_t file_size = 0;
        bool first = true;
        platform::read_file_into(
            file_,
            [&](std::size_t wanted) {
                if (first) {
                    file_size = wanted;
                }
                const std::size_t size = std::min(wanted, READ_PIECE);
                into = static_cast<char*>(XML_GetBuffer(owner_.get(), static_cast<int>(size)));
                if (into == nullptr) {
                    throw std::bad_alloc();
                }
                return std::span<char>(into, size);
            },
            [&](std::size_t got, bool at_end) {
                if (first) {
                    first = false;
                    reserve_records(records, std::string_view(into, got), file_size);
                }
                check(XML_ParseBuffer(owner_.get(), static_cast<int>(got), at_end ? 1 : 0));
            });
        reader_.records = nullptr;
        return records;
    }

    ProfileLayout finish() {
        for (auto& e : reader_.layout.entries) {
            trim_entry(e);
        }
        return std::move(reader_.layout);
    }

private:
    void check(XML_Status status) {
        if (reader_.failure) {
            std::rethrow_exception(reader_.failure);
        }
        if (status == XML_STATUS_OK) {
            return;
        }
        if (!reader_.stop_message.empty()) {
            throw ProfileParseError(file_, reader_.stop_line, reader_.stop_column,
                                    reader_.stop_message);
        }
        XML_Parser p = owner_.get();
        // Columns are counted from 1, as editors show them.
        throw ProfileParseError(file_, static_cast<long>(XML_GetCurrentLineNumber(p)),
                                static_cast<long>(XML_GetCurrentColumnNumber(p)) + 1,
                                XML_ErrorString(XML_GetErrorCode(p)));
    }

    // Room for the records of a file of `file_size` bytes whose first piece is `first`:
    // the entries of a profile are alike, so their count in the first piece, scaled to the
    // whole, sizes the list once (a list that grows by doubling holds up to three times
    // its records while it moves them). The texts are room for a third of the file,
    // more than the fields of any profile the client writes take; what is not written
    // is never touched. A guess short of either only lets it grow.
    static void reserve_records(ServerRecords& records, std::string_view first,
                                std::size_t file_size) {
        if (first.empty()) {
            return;
        }
        const std::size_t marks = count_occurrences(first, "<ServersList>");
        const double scaled = static_cast<double>(marks) * static_cast<double>(file_size) /
                              static_cast<double>(first.size());
        records.reserve(std::min(static_cast<std::size_t>(scaled * 1.02) + 1, file_size / 128),
                        file_size / 3);
    }

    // The most the parser is given at once: its lengths are ints.
    static constexpr std::size_t PIECE = std::size_t{1} << 26;
    // A file's piece as it is read.
    static constexpr std::size_t READ_PIECE = std::size_t{1} << 16;

    Reader reader_;
    xml::Parser owner_;
    const std::filesystem::path& file_;
};

}  // namespace

ProfileLayout parse_profile_layout(std::string_view document, const std::filesystem::path& file) {
    ProfileParser parser(file);
    parser.parse(document);
    return parser.finish();
}

std::vector<ServerEntryTexts> parse_server_entries(std::string_view document,
                                                   const std::filesystem::path& file) {
    return parse_profile_layout(document, file).entries;
}

ServerRecords load_servers_from(const std::filesystem::path& profile) {
    // A missing profile is an empty list; anything else at that path (a folder, a file
    // that cannot be opened) is an error the caller reports.
    if (!platform::is_file(profile) && !platform::is_dir(profile)) {
        return {};
    }
    ProfileParser parser(profile);
    return parser.read_records();
}

ServerRecord record_from_entry(ServerEntryTexts e) {
    return ServerRecord{
        std::move(e.name),
        std::move(e.addr),
        e.port.empty() ? std::string("443") : std::move(e.port),
        e.protocol.empty() ? std::string("https") : std::move(e.protocol),
        std::move(e.version),
        e.sub_url.empty() ? std::string("/resto") : std::move(e.sub_url),
    };
}

ServerRecord record_as_written(const ServerRecord& server) {
    return record_from_entry({server.name, server.addr, server.port, server.protocol,
                              server.version, server.server_sub_url});
}

ServerListRead read_server_list() {
    if (DEFAULT_CONFIG.empty()) {
        throw std::logic_error("the client's profile folder is not known yet (set_appdata)");
    }
    const auto lock = lock_profiles();
    ServerListRead read;
    read.stamp = platform::file_stamp(DEFAULT_CONFIG);
    read.servers = load_servers_from(DEFAULT_CONFIG);
    return read;
}

ServerListCheck check_server_list(const platform::FileStamp& shown) {
    const auto lock = lock_profiles();
    ServerListCheck check;
    check.now = platform::file_stamp(DEFAULT_CONFIG);
    check.unchanged = follow_list_kept_writes(shown) == check.now;
    return check;
}

}  // namespace iiko_core
