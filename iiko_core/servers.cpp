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
#include "platform/env.h"
#include "platform/fs.h"

namespace iiko_core {

namespace {

std::string describe(const std::filesystem::path& file, long line, long column,
                     const std::string& message) {
    return platform::path_to_utf8(file) + ": строка " + std::to_string(line) + ", столбец " +
           std::to_string(column) + ": " + message;
}

// windows-1251, bytes 0x80-0xFF; -1 marks the one byte the code page leaves undefined.
constexpr std::array<int, 128> CP1251_HIGH = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    -1,     0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

bool is_windows_1251(const XML_Char* name) {
    std::string key;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        key.push_back(c == '-' ? '_' : c);
    }
    return key == "windows_1251" || key == "cp1251" || key == "1251";
}

// Single-byte encodings beyond those expat knows. Anything else stays unknown, and
// expat then rejects the document.
int XMLCALL unknown_encoding(void* /*data*/, const XML_Char* name, XML_Encoding* info) {
    if (!is_windows_1251(name)) {
        return XML_STATUS_ERROR;
    }
    for (int b = 0; b < 0x80; ++b) {
        info->map[b] = b;
    }
    for (int b = 0x80; b < 0x100; ++b) {
        info->map[b] = CP1251_HIGH[static_cast<std::size_t>(b - 0x80)];
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

enum Field : int { NAME, ADDR, PORT, PROTOCOL, VERSION, FIELD_COUNT };

int field_of(const XML_Char* element) {
    // With the namespace separator, an element in a namespace arrives as "uri}local";
    // only names without a namespace match.
    static constexpr std::array<const char*, FIELD_COUNT> names = {"ServerName", "ServerAddr",
                                                                   "Port", "Protocol", "Version"};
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
        default:
            return entry.version;
    }
}

struct Reader {
    XML_Parser parser = nullptr;
    long depth = 0;         // of the element whose content is being read; the root is 1
    bool in_entry = false;  // inside a ServersList that is a direct child of the root
    bool in_login = false;  // inside a Login that is a direct child of the root
    std::array<bool, FIELD_COUNT> seen{};
    std::string* capture = nullptr;  // the field whose text is being collected
    ProfileLayout layout;
    std::string stop_message;  // why a handler stopped the parser
    long stop_line = 0;        // where: the start of the event that stopped it
    long stop_column = 0;
    std::exception_ptr failure;  // an exception raised inside a handler

    void fail(std::exception_ptr e) {
        failure = std::move(e);
        XML_StopParser(parser, XML_FALSE);
    }
};

// Where the event being reported starts, and where it ends, in the document's bytes.
std::size_t event_begin(XML_Parser p) {
    return static_cast<std::size_t>(XML_GetCurrentByteIndex(p));
}
std::size_t event_end(XML_Parser p) {
    return event_begin(p) + static_cast<std::size_t>(XML_GetCurrentByteCount(p));
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** /*atts*/) {
    auto* r = static_cast<Reader*>(data);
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
    auto* r = static_cast<Reader*>(data);
    r->capture = nullptr;
    if (r->depth == 2) {
        // For an empty-element tag expat reports the end with an empty event at the
        // tag's end, so the span is the tag itself.
        if (r->in_entry) {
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

void XMLCALL on_text(void* data, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(data);
    if (r->capture == nullptr) {
        return;
    }
    try {
        r->capture->append(s, static_cast<std::size_t>(len));
    } catch (...) {
        r->fail(std::current_exception());
    }
}

// External entities are never fetched: a profile must not make the program read other
// files or URLs.
int XMLCALL refuse_external_entity(XML_Parser /*parser*/, const XML_Char* /*context*/,
                                   const XML_Char* /*base*/, const XML_Char* /*system_id*/,
                                   const XML_Char* /*public_id*/) {
    return XML_STATUS_ERROR;
}

// An entity that cannot be expanded (declared nowhere the parser reads) is an error, as
// for any strict reader, instead of silently vanishing from the text.
void XMLCALL stop_on_skipped_entity(void* data, const XML_Char* name, int is_parameter) {
    auto* r = static_cast<Reader*>(data);
    r->stop_line = static_cast<long>(XML_GetCurrentLineNumber(r->parser));
    r->stop_column = static_cast<long>(XML_GetCurrentColumnNumber(r->parser)) + 1;
    try {
        r->stop_message =
            std::string("undefined entity ") + (is_parameter ? "%" : "&") + name + ";";
    } catch (...) {
        r->failure = std::current_exception();
    }
    XML_StopParser(r->parser, XML_FALSE);
}

void XMLCALL note_doctype(void* data, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                          const XML_Char* /*pubid*/, int /*has_internal_subset*/) {
    static_cast<Reader*>(data)->layout.has_doctype = true;
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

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
        : owner_(XML_ParserCreateNS(nullptr, '}')), file_(file) {
        if (!owner_) {
            throw std::bad_alloc();
        }
        XML_Parser p = owner_.get();
        reader_.parser = p;
        XML_SetUserData(p, &reader_);
        XML_SetElementHandler(p, on_start, on_end);
        XML_SetCharacterDataHandler(p, on_text);
        XML_SetExternalEntityRefHandler(p, refuse_external_entity);
        XML_SetSkippedEntityHandler(p, stop_on_skipped_entity);
        XML_SetStartDoctypeDeclHandler(p, note_doctype);
        XML_SetUnknownEncodingHandler(p, unknown_encoding, nullptr);
        // Parameter entities stay unparsed (expat's default) and the default limits on
        // entity amplification stay in force.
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

    // The file read into the parser's own buffer, so its bytes are held once.
    void parse_file() {
        char* into = nullptr;
        platform::read_file_into(
            file_,
            [&](std::size_t wanted) {
                const std::size_t size = std::min(wanted, PIECE);
                into = static_cast<char*>(XML_GetBuffer(owner_.get(), static_cast<int>(size)));
                if (into == nullptr) {
                    throw std::bad_alloc();
                }
                return std::span<char>(into, size);
            },
            [&](std::size_t got, bool at_end) {
                reserve_for(std::string_view(into, got));
                check(XML_ParseBuffer(owner_.get(), static_cast<int>(got), at_end ? 1 : 0));
            });
    }

    ProfileLayout finish() {
        for (auto& e : reader_.layout.entries) {
            for (std::string* field : {&e.name, &e.addr, &e.port, &e.protocol, &e.version}) {
                trim_unicode_ws_in_place(*field);
            }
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

    // The most the parser is given at once: its lengths are ints.
    static constexpr std::size_t PIECE = std::size_t{1} << 26;

    std::unique_ptr<XML_ParserStruct, ParserDeleter> owner_;
    const std::filesystem::path& file_;
    Reader reader_;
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

std::vector<ServerRecord> load_servers_from(const std::filesystem::path& profile) {
    // A missing profile is an empty list; anything else at that path (a folder, a file
    // that cannot be opened) is an error the caller reports.
    if (!platform::is_file(profile) && !platform::is_dir(profile)) {
        return {};
    }
    std::vector<ServerEntryTexts> entries;
    {
        ProfileParser parser(profile);
        parser.parse_file();
        entries = parser.finish().entries;
    }
    std::vector<ServerRecord> servers;
    servers.reserve(entries.size());
    for (auto& e : entries) {
        if (e.name.empty() || e.addr.empty()) {
            continue;
        }
        servers.push_back(ServerRecord{
            std::move(e.name),
            std::move(e.addr),
            e.port.empty() ? std::string("443") : std::move(e.port),
            e.protocol.empty() ? std::string("https") : std::move(e.protocol),
            std::move(e.version),
        });
    }
    return servers;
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
