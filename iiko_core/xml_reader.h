#pragma once
// Internal to iiko_core: the one hardened expat setup every XML reader of ours uses.
// The parser is namespace-aware ('}' between a namespace and a local name), never
// fetches an external entity, stops at an entity it cannot expand instead of dropping
// it, keeps expat's limits on entity amplification, and knows windows-1251 beyond the
// encodings expat knows itself.
#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include <expat.h>

namespace iiko_core::xml {

// What a reader's handlers share with the safeguards: the parser's user data is always
// a Guard, and a reader keeps its own state in a type derived from it (reach it with
// reader_of<T>(data)).
struct Guard {
    XML_Parser parser = nullptr;
    std::string stop_message;  // why a handler stopped the parser
    long stop_line = 0;        // where: the start of the event that stopped it
    long stop_column = 0;
    std::exception_ptr failure;  // an exception raised inside a handler

    virtual ~Guard() = default;
    // Records an exception of a handler and stops the parser.
    void fail(std::exception_ptr e);
    // Stops the parser with `message`, at the event being reported.
    void stop(std::string message);
};

template <class Reader>
Reader* reader_of(void* user_data) {
    return static_cast<Reader*>(static_cast<Guard*>(user_data));
}

// A character-data handler for a reader whose `capture` (a std::string*) names where
// the text of the element being read goes; none, and the text is dropped. A failure
// stops the parser.
template <class Reader>
void XMLCALL capture_text(void* data, const XML_Char* s, int len) {
    auto* r = reader_of<Reader>(data);
    if (r->capture == nullptr) {
        return;
    }
    try {
        r->capture->append(s, static_cast<std::size_t>(len));
    } catch (...) {
        r->fail(std::current_exception());
    }
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// A parser with the safeguards in place, its user data `guard` (whose `parser` it sets).
// Throws std::bad_alloc.
Parser make_parser(Guard& guard);

}  // namespace iiko_core::xml
