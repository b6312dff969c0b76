#include "iiko_core/xml_reader.h"

#include <array>
#include <cctype>
#include <new>

namespace iiko_core::xml {

namespace {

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

// External entities are never fetched: a document must not make the program read
// other files or URLs.
int XMLCALL refuse_external_entity(XML_Parser /*parser*/, const XML_Char* /*context*/,
                                   const XML_Char* /*base*/, const XML_Char* /*system_id*/,
                                   const XML_Char* /*public_id*/) {
    return XML_STATUS_ERROR;
}

// An entity that cannot be expanded (declared nowhere the parser reads) is an error, as
// for any strict reader, instead of silently vanishing from the text.
void XMLCALL stop_on_skipped_entity(void* data, const XML_Char* name, int is_parameter) {
    auto* guard = static_cast<Guard*>(data);
    try {
        guard->stop(std::string("undefined entity ") + (is_parameter ? "%" : "&") + name + ";");
    } catch (...) {
        guard->fail(std::current_exception());
    }
}

}  // namespace

void Guard::fail(std::exception_ptr e) {
    failure = std::move(e);
    XML_StopParser(parser, XML_FALSE);
}

void Guard::stop(std::string message) {
    stop_line = static_cast<long>(XML_GetCurrentLineNumber(parser));
    stop_column = static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1;
    stop_message = std::move(message);
    XML_StopParser(parser, XML_FALSE);
}

Parser make_parser(Guard& guard) {
    Parser owner(XML_ParserCreateNS(nullptr, '}'));
    if (!owner) {
        throw std::bad_alloc();
    }
    XML_Parser p = owner.get();
    guard.parser = p;
    XML_SetUserData(p, &guard);
    XML_SetExternalEntityRefHandler(p, refuse_external_entity);
    XML_SetSkippedEntityHandler(p, stop_on_skipped_entity);
    XML_SetUnknownEncodingHandler(p, unknown_encoding, nullptr);
    // Parameter entities stay unparsed (expat's default) and the default limits on
    // entity amplification stay in force.
    return owner;
}

}  // namespace iiko_core::xml
