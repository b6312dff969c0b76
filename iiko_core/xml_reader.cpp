#include "iiko_core/xml_reader.h"

#include <cctype>
#include <new>

#include "iiko_core/text.h"

namespace iiko_core::xml {

namespace {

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
        info->map[b] = windows_1251_code_point(static_cast<unsigned char>(b));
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
